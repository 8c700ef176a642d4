// The fighters' game keys and the keys of the keyboard the game knows them
// by: a touch button or a bound key presses a game key by typing the bytes
// of its key here.
export const gameKeys = ['walk-left', 'walk-right', 'first-strike', 'second-strike', 'kick', 'sweep',
  'jump-kick', 'guard', 'depth-down', 'depth-up', 'start', 'end'];
const gameCodes = {
  a: ['KeyX', 'KeyV', 'KeyF', 'KeyR', 'KeyS', 'KeyC', 'KeyE', 'KeyD', 'Digit1', 'Digit2', 'Space', 'Escape'],
  b: ['Numpad1', 'Numpad3', 'Numpad4', 'Numpad7', 'Numpad6', 'Numpad2', 'Numpad8', 'Numpad5', 'Digit1', 'Digit2',
    'Space', 'Escape'],
};

// The key (KeyboardEvent.code) whose bytes press `key` of `fighter` ('a', 'b').
export const gameCode = (fighter, key) => gameCodes[fighter][gameKeys.indexOf(key)];
