// What every part of the page shows the person: the lines under the screen
// (the game's own text and the page's notes), and files handed to the
// browser's downloads.
export const $ = (id) => document.getElementById(id);

// The lines scroll into view once at the next frame, however many came:
// reading the height right after a line is added would lay the page out
// again for each.
let scrolling = false;
export function say(text, isError) {
  if (!text) return;
  const messages = $('messages');
  const line = document.createElement('div');
  line.textContent = text;
  if (isError) line.className = 'error';
  messages.appendChild(line);
  if (scrolling) return;
  scrolling = true;
  requestAnimationFrame(() => {
    scrolling = false;
    messages.scrollTop = messages.scrollHeight;
  });
}

export const lines = () => [...$('messages').children].map((d) => d.textContent);

// The browser's download of `blob` as `name`.
export function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}
