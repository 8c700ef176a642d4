// Offline play: the site's service worker (sw.js, written by the build)
// registered for the page's folder, and its word, once, that a new build has
// replaced the cached one.
import { say } from './ui.js';

// Heard from the start: the worker's messages wait only until the page has
// been read.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.addEventListener('message', (e) => {
    if (e.data && e.data.type === 'z20-updated')
      say(`z20 has been updated (build ${e.data.build}): the next load plays the new one`);
  });
}

export function register() {
  if (!('serviceWorker' in navigator)) return;
  // Without it (a browser that refuses, a file: address) the page plays on
  // from the network.
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
