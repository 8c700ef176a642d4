// The page's speaker through Web Audio: the machine's band-limited tone
// (pc::media::ToneTrack, rendered in the module) played as it is made, each
// tick's samples queued right after the ones before. Browsers let a page
// sound only after a key or a click, so the sound starts at the first.
(function (root) {
  'use strict';

  class Speaker {
    constructor() { this.context = null; this.next = 0; }

    // Returns the sample rate once sound has started; 0 when it cannot.
    start() {
      if (this.context) return this.context.sampleRate;
      const Context = root.AudioContext || root.webkitAudioContext;
      if (!Context) return 0;
      this.context = new Context({ latencyHint: 'interactive' });
      this.next = 0;
      return this.context.sampleRate;
    }

    // Queues samples (a Float32Array) after those queued before.
    play(samples) {
      const c = this.context;
      if (!c || !samples.length) return;
      const lead = 0.05;
      // Run dry, or far ahead (the page's clock and the audio device's drift
      // apart): start again a little ahead of now.
      if (this.next < c.currentTime + 0.005 || this.next > c.currentTime + 0.5) this.next = c.currentTime + lead;
      const buffer = c.createBuffer(1, samples.length, c.sampleRate);
      buffer.copyToChannel(samples, 0);
      const source = c.createBufferSource();
      source.buffer = buffer;
      source.connect(c.destination);
      source.start(this.next);
      this.next += samples.length / c.sampleRate;
    }
  }

  root.z20Audio = { Speaker };
})(this);
