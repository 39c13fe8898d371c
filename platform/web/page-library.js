// The bridge between the game's C++ side and the page's own scripts, linked into the page's
// script: each call from C++ turns the module's memory into plain values (text, numbers, boxes,
// bytes) and hands them to the page, and `game` below turns the page's calls into the game back
// into the module's. Nothing here touches the document: the page's modules do that (app/web/page
// and platform/web/page), behind the object the page hands the module as `page` when it makes
// it. Only this file reads or writes the module's memory, so growing memory is handled here once.

mergeInto(LibraryManager.library, {
  $PageBridge: {
    // The page's modules, as the page handed them to the module, and the table the two share.
    page: null,
    table: null,
    // The replay the page hands the game, read a piece at a time: {name, bytes}.
    replay: null,

    // The NUL-ended UTF-8 text at `at` in the module's memory (copied: text cannot be decoded
    // from shared memory).
    readText: function(at) {
      let end = at;
      while (HEAPU8[end] !== 0) {
        ++end;
      }
      return new TextDecoder().decode(HEAPU8.slice(at, end));
    },

    // Writes `text` as UTF-8 into the module's memory at `at`, ending with NUL, in at most
    // `size` bytes; a longer text is cut short (no name the page knows is that long).
    writeText: function(text, at, size) {
      const bytes = new TextEncoder().encode(text).subarray(0, size - 1);
      HEAPU8.set(bytes, at);
      HEAPU8[at + bytes.length] = 0;
    },

    // A PageLayout's box `box` (in ints from its start, as the table says), in device pixels.
    box: function(layout, box) {
      const at = (layout >> 2) + box;
      return {x: HEAP32[at], y: HEAP32[at + 1], width: HEAP32[at + 2], height: HEAP32[at + 3]};
    },
  },

  // Hands the page the program's side, once, as the program starts: what it may ask of the
  // program (a replay it hands over, the game played anew, the present run ended) and the
  // program's own numbers (its limits). Returns whether the page is about to
  // hand over a replay, which then plays before any played run.
  racer_page_program__deps: ['$PageBridge'],
  racer_page_program: function(program, table) {
    const page = Module['page'];
    PageBridge.page = page;
    return page.program({
      openReplay: function() { _racer_page_open_replay(program); },
      playGame: function() { _racer_page_play_game(program); },
      endRun: function() { _racer_page_end_run(program); },
      keepNow: function() { _racer_page_keep_now(program); },
    }, JSON.parse(PageBridge.readText(table))) ? 1 : 0;
  },

  // Hands the page the game's side: what it may ask of the game, and the table of what the two
  // agree on (platform/web/PageProtocol.h). Returns whether the device has touch, which starts
  // the game with room for the touch pad.
  racer_page_start__deps: ['$PageBridge'],
  racer_page_start: function(window, keyText, protocol) {
    const page = Module['page'];
    PageBridge.page = page;
    const table = JSON.parse(PageBridge.readText(protocol));
    PageBridge.table = table;
    const textSize = table.keyTextSize;
    const game = {
      // A key that went down, by KeyboardEvent.key, .code and the table's flags: whether the
      // page keeps it from the browser.
      keyDown: function(key, code, flags) {
        PageBridge.writeText(key, keyText, textSize);
        PageBridge.writeText(code, keyText + textSize, textSize);
        return _racer_page_key_down(window, flags) !== 0;
      },
      padKey: function(control, down) { _racer_page_pad_key(window, control, down ? 1 : 0); },
      hold: function(held) { _racer_page_hold(window, held ? 1 : 0); },
      visibility: function(hidden) { _racer_page_visibility(window, hidden ? 1 : 0); },
      playAgain: function() { _racer_page_play_again(window); },
      end: function() { _racer_page_end(window); },
      barRequest: function(request, ms) { _racer_page_bar_request(window, request, ms || 0); },
      barPause: function() { _racer_page_bar_pause(window); },
      barAgain: function() { _racer_page_bar_again(window); },
      // The game thread's polls now, and every key that has gone down to the game so far.
      polls: function() { return _racer_page_polls(window); },
      keysDown: function() { return _racer_page_keys_down(window); },
      // The module the page runs, and its runtime's abort, as a fault inside the game calls it.
      module: wasmModule,
      abort: function(why) { abort(why); },
    };
    return page.start(game, table) ? 1 : 0;
  },

  racer_page_pad_shown__deps: ['$PageBridge'],
  racer_page_pad_shown: function() { return PageBridge.page.padShown() ? 1 : 0; },

  // The page in device pixels, and device pixels per CSS pixel.
  racer_page_pixel_ratio__deps: ['$PageBridge'],
  racer_page_pixel_ratio: function() { return PageBridge.page.pixelRatio(); },
  racer_page_device_width__deps: ['$PageBridge'],
  racer_page_device_width: function() { return PageBridge.page.deviceSize().width; },
  racer_page_device_height__deps: ['$PageBridge'],
  racer_page_device_height: function() { return PageBridge.page.deviceSize().height; },

  // Places the picture, the pad and a replay's bar, given in device pixels.
  racer_page_place__deps: ['$PageBridge'],
  racer_page_place: function(layout, ratio, smoothed, padShown) {
    const boxes = PageBridge.table.layout;
    PageBridge.page.place({
      picture: PageBridge.box(layout, boxes.picture),
      cross: PageBridge.box(layout, boxes.cross),
      keys: PageBridge.box(layout, boxes.keys),
      bar: PageBridge.box(layout, boxes.bar),
      ratio: ratio, smoothed: smoothed !== 0, padShown: padShown !== 0,
    });
  },

  // The pads as the page reads them, `most` of them, each as the table's numbers.
  racer_page_read_pads__deps: ['$PageBridge'],
  racer_page_read_pads: function(out, most) {
    const numbers = PageBridge.page.readPads(most);
    HEAPF32.set(numbers, out >> 2);
  },

  // A new frame, as RGBA bytes.
  racer_page_draw__deps: ['$PageBridge'],
  racer_page_draw: function(rgba, bytes) {
    PageBridge.page.draw(HEAPU8.subarray(rgba, rgba + bytes));
  },

  racer_page_note_tick__deps: ['$PageBridge'],
  racer_page_note_tick: function(polls, mode, paused) {
    PageBridge.page.tick(polls, mode, paused !== 0);
  },

  racer_page_full_screen__deps: ['$PageBridge'],
  racer_page_full_screen: function(on) { PageBridge.page.fullScreen(on !== 0); },

  // The game has ended: its recording's bytes (copied out of the module's shared memory, which
  // a file cannot be made of), or null for a replay, and why the recording is not whole.
  racer_page_show_ended__deps: ['$PageBridge'],
  racer_page_show_ended: function(recording, size, failure) {
    PageBridge.page.ended(recording ? HEAPU8.slice(recording, recording + size) : null,
                          PageBridge.readText(failure));
  },

  racer_page_run_started__deps: ['$PageBridge'],
  racer_page_run_started: function() { PageBridge.page.runStarted(); },

  // The game has taken its first key, from the keyboard, the touch pad or a game pad.
  racer_page_first_key__deps: ['$PageBridge'],
  racer_page_first_key: function() { PageBridge.page.firstKey(); },

  // The list of keys, from the program: one entry a line, its fields parted by tabs.
  racer_page_key_guide__deps: ['$PageBridge'],
  racer_page_key_guide: function(lines, viewerLines) {
    const read = function(at) {
      return PageBridge.readText(at).split('\n').filter(Boolean).map(function(line) {
        const fields = line.split('\t');
        return {keys: fields[0], action: fields[1], touch: fields[2] || ''};
      });
    };
    PageBridge.page.keyGuide(read(lines), read(viewerLines));
  },

  // The replay the page hands the game: its size in bytes (-1 for none), its file's name, and
  // its bytes a piece at a time, so that the game never holds it whole: the bytes from `offset`
  // into `piece`, at most `size` of them, and how many.
  racer_page_replay_size__deps: ['$PageBridge'],
  racer_page_replay_size: function() {
    PageBridge.replay = PageBridge.page.takeReplay();
    return PageBridge.replay === null ? -1 : PageBridge.replay.bytes.length;
  },
  racer_page_replay_name__deps: ['$PageBridge'],
  racer_page_replay_name: function(name, nameSize) {
    PageBridge.writeText(PageBridge.replay.name, name, nameSize);
  },
  racer_page_replay_piece__deps: ['$PageBridge'],
  racer_page_replay_piece: function(offset, piece, size) {
    const bytes = PageBridge.replay.bytes.subarray(offset, offset + size);
    HEAPU8.set(bytes, piece);
    return bytes.length;
  },
  // The game has read the replay, whole or up to where it refused it: the page lets its copy go.
  racer_page_replay_done__deps: ['$PageBridge'],
  racer_page_replay_done: function() { PageBridge.replay = null; },

  // The next piece of run `run`'s recording, copied out of the module's memory, for the page to
  // keep; `ended` once the recording is closed, and why it is not whole, if it is not.
  racer_page_keep_run__deps: ['$PageBridge'],
  racer_page_keep_run: function(run, piece, size, ended, why) {
    PageBridge.page.keepRun(run, HEAPU8.slice(piece, piece + size), ended !== 0,
                            PageBridge.readText(why));
  },

  // Whether a replay's bar is shown, and where the replay stands as the program's JSON object.
  racer_page_viewer_bar__deps: ['$PageBridge'],
  racer_page_viewer_bar: function(shown) { PageBridge.page.viewerBar(shown !== 0); },
  racer_page_viewer_status__deps: ['$PageBridge'],
  racer_page_viewer_status: function(status) {
    PageBridge.page.viewerStatus(JSON.parse(PageBridge.readText(status)));
  },

  racer_page_show_replay_problem__deps: ['$PageBridge'],
  racer_page_show_replay_problem: function(title, cause, advice) {
    PageBridge.page.replayProblem(PageBridge.readText(title), PageBridge.readText(cause),
                                  PageBridge.readText(advice));
  },
});
