// The page's side of the browser backend in JavaScript, linked into the page's script: the
// canvas, the keyboard, the browser's full screen and what the page says when the game ends.
// Everything it draws with lives in `PageView`, inside the module, where no other script of the
// page can reach it.
//
// The page's tests and figures read counters from a `racer` object, which the page defines only
// when its address asks for it (index.html?hooks); the page they test is the shipped one.

mergeInto(LibraryManager.library, {
  $PageView: {
    canvas: null,
    context: null,
    image: null,
    // The tests' view of the page, or null.
    hooks: null,
    // When the module's runtime was ready, for the page's figures.
    runtimeAt: null,
  },
  $PageView__postset: 'addOnInit(function() { PageView.runtimeAt = performance.now(); });',

  // Binds the canvas and takes the page's keys: every key that goes down while the page has the
  // keyboard, wherever its focus lies, is written into `keyText` (KeyboardEvent.key, then .code,
  // 32 bytes each) and handed to the window's key map; the window answers whether the page keeps
  // the key from the browser.
  racer_page_start__deps: ['$PageView'],
  racer_page_start: function(window, keyText) {
    const canvas = document.getElementById('screen');
    PageView.canvas = canvas;
    PageView.context = canvas.getContext('2d', {alpha: false});
    PageView.image = PageView.context.createImageData(320, 200);
    if (new URLSearchParams(location.search).has('hooks')) {
      PageView.hooks = {
        canvas: canvas, context: PageView.context,
        frames: 0, changes: 0, lastChangeAt: null, keys: 0, lastKeyAt: null,
        polls: 0, mode: -1, paused: false, hidden: false, ended: false, watch: null,
        runtimeAt: PageView.runtimeAt,
        // The game thread's polls now, also while the page draws nothing (hidden, say).
        livePolls: function() { return _racer_page_polls(window); },
        // The module the page runs, whose marks tell the page's tests which build runs, and its
        // runtime's abort, as a fault inside the game would call it.
        wasmModule: wasmModule,
        abortRuntime: function(why) { abort(why); },
      };
      globalThis.racer = PageView.hooks;
    }
    const flags = {ctrl: 1, alt: 2, shift: 4, meta: 8, altGraph: 16, capsLock: 32, numLock: 64,
                   numpad: 128};
    globalThis.addEventListener('keydown', function(event) {
      const state = function(name) {
        return event.getModifierState ? event.getModifierState(name) : false;
      };
      stringToUTF8(event.key || '', keyText, 32);
      stringToUTF8(event.code || '', keyText + 32, 32);
      const bits = (event.ctrlKey ? flags.ctrl : 0) | (event.altKey ? flags.alt : 0) |
          (event.shiftKey ? flags.shift : 0) | (event.metaKey ? flags.meta : 0) |
          (state('AltGraph') ? flags.altGraph : 0) | (state('CapsLock') ? flags.capsLock : 0) |
          (state('NumLock') ? flags.numLock : 0) |
          (event.location === 3 ? flags.numpad : 0);
      if (PageView.hooks) {
        PageView.hooks.keys++;
        PageView.hooks.lastKeyAt = performance.now();
      }
      if (_racer_page_key_down(window, bits)) {
        event.preventDefault();
      }
    }, true);
    // Nobody watching, nothing spent: a hidden page holds the game as Pause does.
    const visibility = function() {
      _racer_page_visibility(window, document.hidden ? 1 : 0);
      if (PageView.hooks) {
        PageView.hooks.hidden = document.hidden;
      }
    };
    document.addEventListener('visibilitychange', visibility);
    visibility();
  },

  racer_page_width: function() { return document.documentElement.clientWidth; },
  racer_page_height: function() { return document.documentElement.clientHeight; },

  racer_page_place_canvas__deps: ['$PageView'],
  racer_page_place_canvas: function(x, y, width, height, smoothed) {
    const style = PageView.canvas.style;
    style.left = x + 'px';
    style.top = y + 'px';
    style.width = width + 'px';
    style.height = height + 'px';
    style.imageRendering = smoothed ? 'auto' : 'pixelated';
  },

  racer_page_draw__deps: ['$PageView'],
  racer_page_draw: function(rgba, bytes) {
    PageView.image.data.set(HEAPU8.subarray(rgba, rgba + bytes));
    PageView.context.putImageData(PageView.image, 0, 0);
    const hooks = PageView.hooks;
    if (hooks) {
      hooks.changes++;
      hooks.lastChangeAt = performance.now();
      // A pixel that a figure waits for: its first showing is timed.
      const watch = hooks.watch;
      if (watch && watch.seenAt === null) {
        const at = rgba + watch.offset * 4;
        if (HEAPU8[at] === watch.rgb[0] && HEAPU8[at + 1] === watch.rgb[1] &&
            HEAPU8[at + 2] === watch.rgb[2]) {
          watch.seenAt = hooks.lastChangeAt;
        }
      }
    }
  },

  racer_page_note_tick__deps: ['$PageView'],
  racer_page_note_tick: function(polls, mode, paused) {
    const hooks = PageView.hooks;
    if (hooks) {
      hooks.frames++;
      hooks.polls = polls;
      hooks.mode = mode;
      hooks.paused = paused !== 0;
    }
  },

  // Only inside a key handler: browsers let a page enter full screen after a user's gesture.
  racer_page_full_screen: function(on) {
    const page = document.documentElement;
    if (on) {
      if (!document.fullscreenElement && page.requestFullscreen) {
        page.requestFullscreen().catch(function() {});
      }
    } else if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    }
  },

  racer_page_show_ended__deps: ['$PageView'],
  racer_page_show_ended: function() {
    if (PageView.hooks) {
      PageView.hooks.ended = true;
    }
    PageView.canvas.hidden = true;
    document.getElementById('ended').hidden = false;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    }
  },
});
