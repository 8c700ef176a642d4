// Training mode in the page: the dummy, the refill, the meter and the
// positions, as the window's training keys have them.
#include <emscripten/emscripten.h>

#include "hosts/web/page.h"
#include "hosts/training/panel.h"
#include "platform/machine.h"

using web_page::hand;
using web_page::page;
using web_page::Page;
using web_page::load_decoded;

extern "C" {

// Training mode on or off, with its dummy (0 a person, 1 stands, 2 guards)
// for fighter `side` (0 A, 1 B), the refill, and the pass its recording
// plays from (0 the match's start in a loop, 1 each hit, 2 each getting
// up); from the next pass on. The positions and the recording stay.
EMSCRIPTEN_KEEPALIVE void z20_web_training(int on, int dummy, int side, int refill, int from) {
  Page& p = page();
  z20train::Settings s;
  s.refill = refill != 0;
  s.dummy.from = from == 1 ? z20train::PlayFrom::hit : from == 2 ? z20train::PlayFrom::up : z20train::PlayFrom::match;
  s.dummy.mode = dummy == 1 ? z20train::DummyMode::stand : dummy == 2 ? z20train::DummyMode::guard
                                                                      : z20train::DummyMode::person;
  s.dummy.side = side == 0 ? 0 : 1;
  auto start = std::move(p.trainer.start);
  auto saved = std::move(p.trainer.saved);
  auto recording = std::move(p.trainer.dummy.settings.recording);
  z20train::start(p.trainer, s);
  p.trainer.start = std::move(start);
  p.trainer.saved = std::move(saved);
  p.trainer.dummy.settings.recording = std::move(recording);
  p.training = on != 0;
  p.meter.clear();
}
// Back to the match's first pass (0) or to the saved position (1);
// z20_web_why() says why not. 2 saves the position.
EMSCRIPTEN_KEEPALIVE void z20_web_training_reset(int which) {
  Page& p = page();
  p.why.clear();
  if (which == 2) {
    z20train::save_position(p.trainer, &p.why);
    return;
  }
  const std::optional<pc::State>& to = which == 1 ? p.trainer.saved : p.trainer.start;
  if (!to) {
    p.why = which == 1 ? "no position saved" : "the match has not started";
    return;
  }
  const pc::State s = *to;
  load_decoded(s);
  z20train::meter_clear(p.trainer.meter);
  p.meter.clear();
}
// The dummy's recording from the keyboard started or ended (0), its
// playback stopped or started again (1), as the window's Shift+F1 and
// Ctrl+F1 do: what the page says.
EMSCRIPTEN_KEEPALIVE const char* z20_web_dummy(int what) {
  Page& p = page();
  if (!p.training) return hand("training is off");
  if (what == 0) return hand(z20train::record_dummy(p.trainer, pc::ticks()));
  return hand(z20train::play_dummy(p.trainer, "Record the dummy first"));
}
// {"recording":false,"playing":true,"keys":[[OFFSET,BYTE],...]}: the keys
// of the recording the dummy plays, at their ticks from its start.
EMSCRIPTEN_KEEPALIVE const char* z20_web_dummy_state() {
  const z20train::Dummy& d = page().trainer.dummy;
  std::string out = std::string("{\"recording\":") + (d.recording ? "true" : "false") +
                    ",\"playing\":" + (d.settings.mode == z20train::DummyMode::play ? "true" : "false") + ",\"keys\":[";
  for (std::size_t i = 0; i < d.settings.recording.size(); ++i)
    out += (i ? ",[" : "[") + std::to_string(d.settings.recording[i].offset) + "," +
           std::to_string(d.settings.recording[i].byte) + "]";
  return hand(out + "]}");
}
// The meter's panel as the page draws it over the picture: the count, then
// x, y, w, h and 0xRRGGBB of each rectangle, in the frame's coordinates.
EMSCRIPTEN_KEEPALIVE const std::int32_t* z20_web_panel() {
  Page& p = page();
  p.panel.assign(1, 0);
  if (p.training)
    for (const pc::OverlayFill& f : z20train::meter_panel(p.trainer.meter)) {
      p.panel.insert(p.panel.end(), {f.x, f.y, f.w, f.h, (f.r << 16) | (f.g << 8) | f.b});
      ++p.panel[0];
    }
  return p.panel.data();
}
// The meter's line of the last match pass (--meter's), empty before one.
EMSCRIPTEN_KEEPALIVE const char* z20_web_meter() { return page().meter.c_str(); }

}  // extern "C"
