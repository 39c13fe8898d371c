// Runs the page's scripts outside a browser, hands them the tables the page's C++ side hands
// them at start, and fails when the bridge or a module reads a key's flags, its text, the touch
// pad, a game pad, the layout or a replay's bar otherwise than the tables say.
//
//   node page-script-check.js BRIDGE MODULE_FOLDER PROTOCOL_DUMP
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const {pathToFileURL} = require('url');
const {execFileSync} = require('child_process');

const [libraryPath, modulesDir, dumpPath] = process.argv.slice(2);
const protocolText = execFileSync(dumpPath, {encoding: 'utf8'}).trim();
const protocol = JSON.parse(protocolText);
const failures = [];
const expect = function(what, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    failures.push(what + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  }
};
const quiet = {note() {}};

// A page of stand-ins: elements that keep their styles, children and listeners.
const elements = {};
const element = function(tag) {
  return {
    tag: tag, style: {setProperty(name, value) { this[name] = value; }}, children: [],
    listeners: {}, hidden: false, attributes: {}, dataset: {},
    classList: {names: new Set(), add(n) { this.names.add(n); }, remove(n) { this.names.delete(n); },
                contains(n) { return this.names.has(n); },
                toggle(n, on) { if (on) { this.names.add(n); } else { this.names.delete(n); } }},
    appendChild(child) { this.children.push(child); return child; },
    append(...nodes) { this.children.push(...nodes); },
    after() {},
    contains(other) { return other === this; },
    focus() {},
    setAttribute(name, value) { this.attributes[name] = value; },
    addEventListener(type, listener) { this.listeners[type] = listener; },
  };
};
let gamepads = [];
globalThis.document = {
  body: element('body'), hidden: false, fullscreenElement: null, activeElement: null,
  documentElement: {clientWidth: 800, clientHeight: 600},
  getElementById(id) {
    if (!elements[id]) {
      elements[id] = element('div');
    }
    return elements[id];
  },
  createElement: element,
  addEventListener() {},
};
Object.defineProperty(globalThis, 'navigator',
                      {configurable: true, value: {getGamepads() { return gamepads; }}});

// The bridge ---------------------------------------------------------------------------------
// Run as the toolchain links it: its functions over the module's memory, the game's exports
// recording what they are handed.
const memory = new ArrayBuffer(1 << 16);
const heap8 = new Uint8Array(memory);
const calls = [];
let handed = null;
let handedProgram = null;
const stubPage = {
  program(calls, table) { handedProgram = table; return false; },
  start(game, table) { handed = {game, table}; return true; },
  place(layout) { handed.layout = layout; },
  readPads(most) {
    const numbers = new Float32Array(most * protocol.pad.numbers);
    numbers.forEach((_, i) => { numbers[i] = i + 0.5; });
    return numbers;
  },
};
const bridgeContext = {
  console: console, TextEncoder: TextEncoder, TextDecoder: TextDecoder, JSON: JSON,
  HEAPU8: heap8, HEAP32: new Int32Array(memory), HEAPF32: new Float32Array(memory),
  Module: {page: stubPage}, wasmModule: null, abort() {},
  mergeInto(target, object) { bridgeContext.library = object; },
  LibraryManager: {library: {}},
};
for (const name of ['key_down', 'pad_key', 'hold', 'visibility', 'play_again', 'end',
                    'bar_request', 'bar_pause', 'bar_again', 'polls', 'keys_down']) {
  bridgeContext['_racer_page_' + name] = function(...args) { calls.push([name, ...args]); return 1; };
}
vm.createContext(bridgeContext);
vm.runInContext(fs.readFileSync(libraryPath, 'utf8'), bridgeContext);
const library = bridgeContext.library;
bridgeContext.PageBridge = library.$PageBridge;
const readText = (at) => bridgeContext.PageBridge.readText(at);
const putText = function(text, at) {
  heap8.set(new TextEncoder().encode(text), at);
  heap8[at + text.length] = 0;
};

putText('{"mostReplayBytes":7}', 512);
library.racer_page_program(3, 512);
putText(protocolText, 1024);
const keyTextAt = 4096;
library.racer_page_start(1, keyTextAt, 1024);
expect('the program\'s numbers the page is handed', handedProgram, {mostReplayBytes: 7});
expect('the table the page is handed', handed.table, protocol);

// A key's text at the table's size, its code after it, and its flags as they are.
calls.length = 0;
handed.game.keyDown('a', 'KeyA', protocol.keyFlags.shift | protocol.keyFlags.numpad);
expect('the key text', readText(keyTextAt), 'a');
expect('the code text', readText(keyTextAt + protocol.keyTextSize), 'KeyA');
expect('the key handed on', calls, [['key_down', 1, protocol.keyFlags.shift | protocol.keyFlags.numpad]]);

// The layout: each box read where the table puts it.
const layoutAt = 12288;
const boxes = {picture: [10, 20, 640, 400], cross: [1, 2, 30, 40], keys: [5, 6, 70, 80],
               bar: [10, 420, 640, 4 * protocol.bar.rowCss]};
for (const name of Object.keys(boxes)) {
  bridgeContext.HEAP32.set(boxes[name], (layoutAt >> 2) + protocol.layout[name]);
}
library.racer_page_place(layoutAt, 2, 0, 1);
for (const name of Object.keys(boxes)) {
  const box = handed.layout[name];
  expect('the layout\'s ' + name, [box.x, box.y, box.width, box.height], boxes[name]);
}
expect('the layout\'s flags', [handed.layout.ratio, handed.layout.smoothed, handed.layout.padShown],
       [2, false, true]);

// The pads' numbers, written where the game reads them.
const padsAt = 8192;
library.racer_page_read_pads(padsAt, 2);
expect('the pads\' numbers',
       Array.from(bridgeContext.HEAPF32.subarray(padsAt >> 2, (padsAt >> 2) + 2 * protocol.pad.numbers)),
       Array.from(stubPage.readPads(2)));

// The modules ----------------------------------------------------------------------------------
const load = (name) => import(pathToFileURL(path.join(modulesDir, name)).href);

async function checkModules() {
  const {flagsOf} = await load('page-keyboard.js');
  const {readPads} = await load('page-game-pads.js');
  const {makeTouchPad} = await load('page-touch-pad.js');
  const {makeReplayBar} = await load('page-replay-bar.js');

  // Every flag alone.
  const flagEvents = {
    ctrl: {ctrlKey: true}, alt: {altKey: true}, shift: {shiftKey: true}, meta: {metaKey: true},
    altGraph: {state: 'AltGraph'}, capsLock: {state: 'CapsLock'}, numLock: {state: 'NumLock'},
    numpad: {location: 3},
  };
  expect('the flags the script knows', Object.keys(flagEvents).sort(),
         Object.keys(protocol.keyFlags).sort());
  for (const name of Object.keys(protocol.keyFlags)) {
    const event = Object.assign({key: 'a', code: 'KeyA'}, flagEvents[name] || {});
    event.getModifierState = (state) => event.state === state;
    expect('the flags of ' + name, flagsOf(event, protocol.keyFlags), protocol.keyFlags[name]);
  }

  // The touch pad: each key where the table puts it, sending its own control.
  const padKeys = [];
  const game = {
    padKey(control, down) { padKeys.push([control, down]); },
    barRequest(request, ms) { padKeys.push([request, ms || 0]); },
    barPause() {}, barAgain() {},
  };
  const pad = makeTouchPad({touchKeys: protocol.touchKeys, keyShare: protocol.padKeyShare,
                            gapShare: protocol.padGapShare, game, observer: quiet, onKey() {}});
  expect('the pad keys\' size', [pad.cross.style['--key'], pad.keys.style['--gap']],
         [protocol.padKeyShare + 'cqmin', protocol.padGapShare + 'cqmin']);
  const buttons = [];
  for (const box of [pad.cross, pad.keys]) {
    for (const button of box.children[0].children) {
      buttons.push({box: box.id, label: button.textContent, column: button.style.gridColumn,
                    row: button.style.gridRow, button: button});
    }
  }
  for (const key of protocol.touchKeys) {
    const made = buttons.find((b) => b.label === key.label);
    if (!made) {
      failures.push('no touch key ' + key.label);
      continue;
    }
    expect('where ' + key.label + ' lies', [made.box, made.column, made.row],
           [key.group === 'cross' ? 'pad-cross' : 'pad-keys', String(key.column), String(key.row)]);
    padKeys.length = 0;
    made.button.listeners.pointerdown({preventDefault() {}, pointerId: 1});
    made.button.listeners.pointerup({});
    expect('what ' + key.label + ' sends', padKeys, [[key.control, true], [key.control, false]]);
  }
  expect('the touch keys', buttons.length, protocol.touchKeys.length);

  // A pad with one standard button down at a time, and its stick.
  const padNumbers = () => Array.from(readPads(protocol.pad, 1, quiet));
  protocol.pad.buttons.forEach(function(standardIndex, slot) {
    const pressed = Array.from({length: 17}, (_, i) => ({pressed: i === standardIndex}));
    gamepads = [{connected: true, mapping: 'standard', buttons: pressed, axes: [0.25, -0.5]}];
    const want = new Array(protocol.pad.numbers).fill(0);
    want[protocol.pad.present] = 1;
    want[protocol.pad.firstButton + slot] = 1;
    want[protocol.pad.stickX] = 0.25;
    want[protocol.pad.stickY] = -0.5;
    expect('the pad with standard button ' + standardIndex, padNumbers(), want);
  });

  // A pad of no standard layout: its first button is the standard layout's first (A), its last
  // two axes are the d-pad (up and right here), and its first two the stick.
  const slotOfStandard = (standardIndex) => protocol.pad.buttons.indexOf(standardIndex);
  const cases = [
    {axes: [0.25, -0.5, 0, -1], first: true, standard: [0, 12]},
    {axes: [0.25, -0.5, 1, 0], first: false, standard: [15]},
    {axes: [0.25, -0.5, -1, 1], first: false, standard: [13, 14]},
    {axes: [0.25, -0.5], first: true, standard: [0]},
  ];
  for (const c of cases) {
    const pressed = [{pressed: c.first}, ...Array.from({length: 9}, () => ({pressed: true}))];
    gamepads = [{connected: true, mapping: '', buttons: pressed, axes: c.axes}];
    const want = new Array(protocol.pad.numbers).fill(0);
    want[protocol.pad.present] = 1;
    for (const standardIndex of c.standard) {
      want[protocol.pad.firstButton + slotOfStandard(standardIndex)] = 1;
    }
    want[protocol.pad.stickX] = 0.25;
    want[protocol.pad.stickY] = -0.5;
    expect('the pad of no standard layout with axes ' + c.axes.join(' '), padNumbers(), want);
  }

  // A replay's bar: each control asks what the table names, the timeline's time with a seek,
  // and its rows are what the table's row height makes of its box.
  globalThis.performance = {now() { return 0; }};
  const bar = makeReplayBar({
    bar: protocol.bar, game, observer: quiet, onKey() {}, openKeys() {},
    chooser: () => [element('button'), element('input')],
  });
  const barControls = {'viewer-step': 'step', 'viewer-slower': 'slower', 'viewer-faster': 'faster'};
  for (const id of Object.keys(barControls)) {
    padKeys.length = 0;
    elements[id].listeners.click({});
    expect('what ' + id + ' asks', padKeys, [[protocol.bar.requests[barControls[id]], 0]]);
  }
  padKeys.length = 0;
  elements['viewer-timeline'].value = '61250';
  elements['viewer-timeline'].listeners.change({});
  expect('what the timeline asks', padKeys, [[protocol.bar.requests.seekTo, 61250]]);
  bar.show(true);
  bar.place({x: 10, y: 420, width: 640, height: 4 * protocol.bar.rowCss}, 2);
  const placed = (e) => [e.style.left, e.style.top, e.style.width, e.style.height];
  expect('the bar', placed(elements['viewer-bar']),
         ['5px', '210px', '320px', protocol.bar.rowCss * 2 + 'px']);
  expect('the bar\'s rows', elements['viewer-bar'].dataset.rows, '2');
  expect('the bar\'s row height', elements['viewer-bar'].style['--row'], protocol.bar.rowCss + 'px');
}

checkModules().then(function() {
  if (failures.length > 0) {
    console.error('The page\'s scripts and their C++ side disagree:\n  ' + failures.join('\n  '));
    process.exit(1);
  }
  console.log('The page\'s scripts read every table as the C++ side hands it.');
}, function(error) {
  console.error('The page\'s scripts could not be checked: ' + (error.stack || error));
  process.exit(1);
});
