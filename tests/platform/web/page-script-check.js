// Runs the page's script outside a browser, hands it the tables the page's C++ side hands it at
// start, and fails when the script reads a key's flags, its text, the touch pad, a game pad, the
// layout or a replay's bar otherwise than the tables say.
'use strict';
const fs = require('fs');
const vm = require('vm');
const {execFileSync} = require('child_process');

const [libraryPath, dumpPath] = process.argv.slice(2);
const protocolText = execFileSync(dumpPath, {encoding: 'utf8'}).trim();
const protocol = JSON.parse(protocolText);
const failures = [];
const expect = function(what, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    failures.push(what + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  }
};

// A page of stand-ins: elements that keep their styles, children and listeners.
const element = function(tag) {
  return {
    tag: tag, style: {}, children: [], listeners: {}, hidden: false, attributes: {}, dataset: {},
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
    getContext() {
      return {createImageData(width, height) { return {width: width, height: height}; }};
    },
  };
};
const memory = new ArrayBuffer(1 << 16);
const windowListeners = {};
const keyDowns = [];
const padKeys = [];
const barRequests = [];
const elements = {};
let gamepads = [];
const context = {
  console: console, TextEncoder: TextEncoder, TextDecoder: TextDecoder, JSON: JSON,
  URLSearchParams: URLSearchParams,
  HEAPU8: new Uint8Array(memory), HEAP32: new Int32Array(memory), HEAPF32: new Float32Array(memory),
  location: {search: '', href: ''},
  navigator: {getGamepads() { return gamepads; }},
  document: {
    body: element('body'), hidden: false, fullscreenElement: null,
    documentElement: {clientWidth: 800, clientHeight: 600},
    getElementById(id) {
      if (id === 'screen') {
        return context.canvas;
      }
      if (!elements[id]) {
        elements[id] = element('div');
      }
      return elements[id];
    },
    createElement: element,
    addEventListener() {},
  },
  canvas: element('canvas'),
  addEventListener(type, listener) { windowListeners[type] = listener; },
  _racer_page_key_down(window, bits) { keyDowns.push(bits); return 1; },
  _racer_page_pad_key(window, control, down) { padKeys.push([control, down]); },
  _racer_page_bar_request(window, request, ms) { barRequests.push([request, ms]); },
  _racer_page_bar_pause() {},
  _racer_page_bar_again() {},
  performance: {now() { return 0; }},
  setTimeout() { return 1; },
  clearTimeout() {},
  _racer_page_visibility() {},
  mergeInto(target, object) { context.library = object; },
  LibraryManager: {library: {}},
};
context.globalThis = context;
vm.createContext(context);
vm.runInContext(fs.readFileSync(libraryPath, 'utf8'), context);
const library = context.library;
context.PageView = library.$PageView;
const heap8 = context.HEAPU8;

// Start: the tables go in as the C++ side's text.
const protocolAt = 1024;
heap8.set(new TextEncoder().encode(protocolText), protocolAt);
heap8[protocolAt + protocolText.length] = 0;
const keyTextAt = 4096;
library.racer_page_start(1, keyTextAt, protocolAt);
expect('the canvas image', [context.PageView.image.width, context.PageView.image.height],
       [protocol.frame.width, protocol.frame.height]);

// Every flag alone, and the key's text at the table's size.
const flagEvents = {
  ctrl: {ctrlKey: true}, alt: {altKey: true}, shift: {shiftKey: true}, meta: {metaKey: true},
  altGraph: {state: 'AltGraph'}, capsLock: {state: 'CapsLock'}, numLock: {state: 'NumLock'},
  numpad: {location: 3},
};
expect('the flags the script knows', Object.keys(flagEvents).sort(),
       Object.keys(protocol.keyFlags).sort());
for (const name of Object.keys(protocol.keyFlags)) {
  const event = Object.assign({key: 'a', code: 'KeyA', preventDefault() {}}, flagEvents[name] || {});
  event.getModifierState = function(state) { return event.state === state; };
  keyDowns.length = 0;
  windowListeners.keydown(event);
  expect('the flags of ' + name, keyDowns, [protocol.keyFlags[name]]);
}
expect('the key text', context.PageView.readText(keyTextAt), 'a');
expect('the code text', context.PageView.readText(keyTextAt + protocol.keyTextSize), 'KeyA');

// The touch pad: each key where the table puts it, sending its own control.
const buttons = [];
for (const box of [context.PageView.cross, context.PageView.keys]) {
  for (const button of box.children[0].children) {
    buttons.push({box: box.id, label: button.textContent, column: button.style.gridColumn,
                  row: button.style.gridRow, button: button});
  }
}
for (const key of protocol.touchKeys) {
  const made = buttons.find(function(b) { return b.label === key.label; });
  if (!made) {
    failures.push('no touch key ' + key.label);
    continue;
  }
  expect('where ' + key.label + ' lies',
         [made.box, made.column, made.row],
         [key.group === 'cross' ? 'pad-cross' : 'pad-keys', String(key.column), String(key.row)]);
  padKeys.length = 0;
  made.button.listeners.pointerdown({preventDefault() {}, pointerId: 1});
  made.button.listeners.pointerup({});
  expect('what ' + key.label + ' sends', padKeys, [[key.control, 1], [key.control, 0]]);
}
expect('the touch keys', buttons.length, protocol.touchKeys.length);

// A pad with one standard button down at a time, and its stick.
const padsAt = 8192;
protocol.pad.buttons.forEach(function(standardIndex, slot) {
  const pressed = [];
  for (let i = 0; i < 17; ++i) {
    pressed.push({pressed: i === standardIndex});
  }
  gamepads = [{connected: true, mapping: 'standard', buttons: pressed, axes: [0.25, -0.5]}];
  library.racer_page_read_pads(padsAt, 1);
  const numbers = Array.from(context.HEAPF32.subarray(padsAt >> 2, (padsAt >> 2) + protocol.pad.numbers));
  const want = new Array(protocol.pad.numbers).fill(0);
  want[protocol.pad.present] = 1;
  want[protocol.pad.firstButton + slot] = 1;
  want[protocol.pad.stickX] = 0.25;
  want[protocol.pad.stickY] = -0.5;
  expect('the pad with standard button ' + standardIndex, numbers, want);
});

// A pad of no standard layout: its first button is the standard layout's first (A), its last
// two axes are the d-pad (up and right here), and its first two the stick.
{
  const slotOfStandard = function(standardIndex) {
    return protocol.pad.buttons.indexOf(standardIndex);
  };
  const cases = [
    {axes: [0.25, -0.5, 0, -1], first: true, standard: [0, 12]},
    {axes: [0.25, -0.5, 1, 0], first: false, standard: [15]},
    {axes: [0.25, -0.5, -1, 1], first: false, standard: [13, 14]},
    {axes: [0.25, -0.5], first: true, standard: [0]},
  ];
  for (const c of cases) {
    const pressed = [{pressed: c.first}];
    for (let i = 1; i < 10; ++i) {
      pressed.push({pressed: true});
    }
    gamepads = [{connected: true, mapping: '', buttons: pressed, axes: c.axes}];
    library.racer_page_read_pads(padsAt, 1);
    const numbers = Array.from(context.HEAPF32.subarray(padsAt >> 2, (padsAt >> 2) + protocol.pad.numbers));
    const want = new Array(protocol.pad.numbers).fill(0);
    want[protocol.pad.present] = 1;
    for (const standardIndex of c.standard) {
      want[protocol.pad.firstButton + slotOfStandard(standardIndex)] = 1;
    }
    want[protocol.pad.stickX] = 0.25;
    want[protocol.pad.stickY] = -0.5;
    expect('the pad of no standard layout with axes ' + c.axes.join(' '), numbers, want);
  }
}

// A replay's bar: each control asks what the table names, the timeline's time with a seek.
const barControls = {'viewer-step': 'step', 'viewer-slower': 'slower', 'viewer-faster': 'faster'};
for (const id of Object.keys(barControls)) {
  barRequests.length = 0;
  elements[id].listeners.click({});
  expect('what ' + id + ' asks', barRequests, [[protocol.bar.requests[barControls[id]], 0]]);
}
barRequests.length = 0;
elements['viewer-timeline'].value = '61250';
elements['viewer-timeline'].listeners.change({});
expect('what the timeline asks', barRequests, [[protocol.bar.requests.seekTo, 61250]]);

// The layout: each box read where the table puts it.
const layoutAt = 12288;
const boxes = {picture: [10, 20, 640, 400], cross: [1, 2, 30, 40], keys: [5, 6, 70, 80],
               bar: [10, 420, 640, 4 * protocol.bar.rowCss]};
for (const name of Object.keys(boxes)) {
  context.HEAP32.set(boxes[name], (layoutAt >> 2) + protocol.layout[name]);
}
library.racer_page_viewer_bar(1);
library.racer_page_place(layoutAt, 2, 0, 1);
const placed = function(e) { return [e.style.left, e.style.top, e.style.width, e.style.height]; };
expect('the cross', placed(context.PageView.cross), ['0.5px', '1px', '15px', '20px']);
expect('the keys', placed(context.PageView.keys), ['2.5px', '3px', '35px', '40px']);
expect('the bar', placed(elements['viewer-bar']), ['5px', '210px', '320px', protocol.bar.rowCss * 2 + 'px']);
expect('the bar\'s rows', elements['viewer-bar'].dataset.rows, '2');
expect('the picture', context.canvas.style.transform,
       'translate(5px, 10px) scale(' + 640 / (protocol.frame.width * 2) + ', ' +
           400 / (protocol.frame.height * 2) + ')');

if (failures.length > 0) {
  console.error('The page\'s script and its C++ side disagree:\n  ' + failures.join('\n  '));
  process.exit(1);
}
console.log('The page\'s script reads every table as the C++ side hands it.');
