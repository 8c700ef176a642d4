/*
 * Builds the key schedule a run plays from a replay's link, a take-over tick and the keys that
 * follow it. The stages run in order on one shared vector: the link's lines replace it, the cut
 * trims it, then later keys or releases are appended. Errors come back as text, empty meaning
 * success.
 */
#include "hosts/command/replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hosts/common/link.h"
#include "hosts/common/record.h"
#include "platform/machine.h"

namespace z20cmd {

namespace {

// The record of --replay's link, or why there is none.
std::string linked_schedule(const std::string& link, std::vector<hosts::KeyLine>& schedule) {
  const hosts::OpenedLink opened = hosts::open_link(link);
  if (!opened.error.empty()) return "--replay: " + opened.error;
  hosts::ParsedKeys keys = hosts::parse_keys(opened.record, "the replay's record");
  if (!keys.error.empty()) return "--replay: " + keys.error;
  const std::string refusal = hosts::origin_refusal(hosts::origin_of(opened.record), hosts::origin_here());
  if (!refusal.empty()) return "--replay: this replay does not play: " + refusal;
  // Assigned only after every check, so a refused link leaves the caller's schedule as it was.
  schedule = std::move(keys.lines);
  return {};
}

std::string read_after(const std::string& shown, const std::string& file, std::uint64_t tick,
                       std::vector<hosts::KeyLine>& schedule) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // An empty file passes here: the failed insertion marks `text`, not `in`.
  if (!in || in.bad()) return shown + ": cannot read the key schedule: " + std::strerror(errno);
  hosts::ParsedKeys keys = hosts::parse_keys(text.str(), shown);
  if (!keys.error.empty()) return keys.error;
  for (hosts::KeyLine& line : keys.lines)
    if (line.tick > tick) schedule.push_back(std::move(line));
  return {};
}

}  // namespace

std::string replay_schedule(const Options& o, const std::string& keys_after_file, std::vector<hosts::KeyLine>& schedule) {
  if (!o.replay.empty())
    if (std::string why = linked_schedule(o.replay, schedule); !why.empty()) return why;
  if (!o.take_over) return {};
  const std::uint64_t tick = *o.take_over;
  // Must precede the release step, which would otherwise count releases beyond the cut.
  std::erase_if(schedule, [tick](const hosts::KeyLine& line) { return line.tick > tick; });
  if (!o.keys_after.empty()) return read_after(o.keys_after, keys_after_file, tick, schedule);
  // A key pressed at 90 and released at 120 would stay down after a cut at 100; its release goes
  // in at 101.
  if (std::vector<std::uint8_t> releases = hosts::releases_of_held(schedule); !releases.empty())
    schedule.push_back({tick + 1, std::move(releases)});
  return {};
}

KeyFilter after_take_over(std::uint64_t tick, KeyFilter inner) {
  // With tick 100, bytes are dropped while ticks() is 99 and pass at 100, landing on 101.
  return [tick, inner = std::move(inner)](std::vector<std::uint8_t>& bytes) {
    // Bytes taken now reach the machine at its next tick.
    if (pc::ticks() < tick) bytes.clear();
    else if (inner) inner(bytes);
  };
}

}  // namespace z20cmd
