// The page's side of the browser backend in JavaScript, linked into the page's script: the
// canvas, the keyboard, the touch pad, game pads, the browser's full screen, what the page says
// and offers when the game ends, and the replay files a player drops on it or chooses.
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
    // The list of keys as one line: "Choose a car with 4 and 6, race with Space, ...", in the
    // touch pad's names where the pad is shown.
    keysLineText: function() {
      const touch = PageView.padShown;
      const parts = PageView.keyGuide.filter(function(entry) {
        return !touch || entry.touch;
      }).map(function(entry) {
        return entry.action + ' with ' + (touch ? entry.touch : entry.keys);
      });
      const line = parts.join(', ');
      return line.charAt(0).toUpperCase() + line.slice(1) + '. ' +
          (touch ? 'Keys shows this list again.' : 'F1 shows this list again.');
    },

    // Whether this browser has shown the keys line before: it is shown on a first visit only.
    keysLineSeen: function() {
      try {
        return localStorage.getItem('passage-racer-keys-seen') !== null;
      } catch (error) {
        return false;
      }
    },

    // The first key or tap: the keys line goes, for this visit and every later one.
    dismissKeysLine: function() {
      const line = document.getElementById('keys-line');
      if (!line || PageView.keysLineGone) {
        return;
      }
      PageView.keysLineGone = true;
      line.hidden = true;
      try {
        localStorage.setItem('passage-racer-keys-seen', '1');
      } catch (error) {
        // A browser that keeps nothing shows the line again next time.
      }
    },
    keysLineGone: false,

    // Places the Keys button and the keys line beside the picture where there is room (a
    // replay's bar shows neither: it has its own Keys button, and a replay needs no line): the
    // button in the room right of it or above or below it, the line below or above it; without
    // room, the line is a thin bar over the bottom edge of the picture (the selection page: the
    // line goes at the first key), and the button is left out (F1 opens the list).
    placeKeys: function() {
      const room = PageView.room;
      const button = document.getElementById('keys-button');
      const line = document.getElementById('keys-line');
      if (!room || !button || !line) {
        return;
      }
      const ended = !document.getElementById('ended').hidden;
      const running = PageView.drawn && !ended && document.getElementById('failure').hidden;
      // A replay's bar has a Keys button of its own.
      if (PageView.barShown) {
        button.hidden = true;
        line.hidden = true;
        return;
      }
      const p = room.picture;
      const top = p.y - room.top;
      const bottom = room.bottom - (p.y + p.height);
      // Right of the picture: the page's black, or the column of the pad's other keys.
      const right = room.width - (p.x + p.width);
      button.hidden = !running;
      if (running) {
        button.style.left = '';
        button.style.top = '';
        const w = button.offsetWidth + 16;
        const h = button.offsetHeight + 16;
        if (right >= w) {
          button.style.left = (room.width - w + 8) + 'px';
          button.style.top = (room.top + 8) + 'px';
        } else if (top >= h) {
          button.style.left = (p.x + p.width - w + 8) + 'px';
          button.style.top = (room.top + (top - h) / 2 + 8) + 'px';
        } else if (bottom >= h) {
          button.style.left = (p.x + p.width - w + 8) + 'px';
          button.style.top = (room.bottom - bottom + (bottom - h) / 2 + 8) + 'px';
        } else {
          button.hidden = true;
        }
      }
      const shown = running && !PageView.keysLineGone && !PageView.keysLineSeen() &&
          PageView.replayBytes === null;
      line.hidden = !shown;
      if (!shown) {
        return;
      }
      line.textContent = PageView.keysLineText();
      line.style.left = p.x + 'px';
      line.style.width = p.width + 'px';
      line.classList.remove('bar');
      const buttonAbove = !button.hidden && parseFloat(button.style.top) < p.y;
      // Outside the picture in a smaller type if need be, before it goes over the picture.
      for (const size of [15, 13, 12]) {
        line.style.fontSize = size + 'px';
        const h = line.offsetHeight;
        if (bottom >= h) {
          line.style.top = (p.y + p.height + (bottom - h) / 2) + 'px';
          return;
        }
        if (top >= h && !buttonAbove) {
          line.style.top = (room.top + (top - h) / 2) + 'px';
          return;
        }
      }
      line.style.fontSize = '';
      line.classList.add('bar');
      line.style.top = (p.y + p.height - line.offsetHeight) + 'px';
    },

    // The list of keys, on demand: it holds the game while it is open.
    keysPanelOpen: false,
    setKeysPanel: function(open) {
      const panel = document.getElementById('keys-panel');
      if (!panel || PageView.keysPanelOpen === open) {
        return;
      }
      PageView.keysPanelOpen = open;
      if (open) {
        const touch = PageView.padShown;
        const fill = function(id, guide) {
          const rows = document.getElementById(id);
          rows.textContent = '';
          guide.forEach(function(entry) {
            if (touch && !entry.touch) {
              return;
            }
            const row = document.createElement('tr');
            const keys = document.createElement('th');
            keys.scope = 'row';
            keys.textContent = touch ? entry.touch : entry.keys;
            const action = document.createElement('td');
            action.textContent = entry.action;
            row.append(keys, action);
            rows.appendChild(row);
          });
        };
        fill('keys-rows', PageView.keyGuide);
        fill('viewer-keys-rows', PageView.viewerKeyGuide);
        document.getElementById('keys-note').textContent = touch
          ? 'The game holds while this list is open.'
          : 'The game holds while this list is open. F1 or Escape closes it.';
        PageView.panelReturn = document.activeElement;
      }
      panel.hidden = !open;
      if (PageView.hooks) {
        PageView.hooks.keysPanel = open;
      }
      _racer_page_keys_panel(PageView.window, open ? 1 : 0);
      if (open) {
        document.getElementById('keys-close').focus();
      } else if (PageView.panelReturn && PageView.panelReturn.focus &&
                 document.contains(PageView.panelReturn)) {
        PageView.panelReturn.focus();
      }
    },
    panelReturn: null,

    // The page's own keys and taps, before the game's: the first of them sends the keys line
    // away, F1 opens and closes the list of keys, and while the list is open the keys are the
    // page's (Escape closes it, Tab moves between its controls) and not the game's. True when
    // the game is not to see the key.
    pageKey: function(event) {
      PageView.dismissKeysLine();
      if (event.key === 'F1') {
        event.preventDefault();
        PageView.setKeysPanel(!PageView.keysPanelOpen);
        return true;
      }
      if (PageView.keysPanelOpen) {
        if (event.key === 'Escape') {
          event.preventDefault();
          PageView.setKeysPanel(false);
        } else if (event.key === 'Tab') {
          // The list is a dialog: the focus stays on its one control.
          event.preventDefault();
          document.getElementById('keys-close').focus();
        }
        return true;
      }
      // On a replay's bar Tab moves between its controls and Enter presses the one in focus, as
      // on any page; the replay's game would drop them anyway.
      if (PageView.barShown && !event.altKey && !event.ctrlKey && !event.metaKey &&
          (event.key === 'Tab' ||
           (event.key === 'Enter' && document.getElementById('viewer-bar').contains(
               document.activeElement)))) {
        return true;
      }
      return false;
    },

    // A file chooser for replays, and the button that opens it.
    replayChooser: function(buttonId, inputId, label) {
      const choose = document.createElement('input');
      choose.type = 'file';
      choose.id = inputId;
      choose.accept = '.rpl,text/plain';
      choose.hidden = true;
      choose.addEventListener('change', function() {
        if (choose.files.length > 0) {
          PageView.playReplay(choose.files[0]);
        }
      });
      const open = document.createElement('button');
      open.type = 'button';
      open.id = buttonId;
      open.className = 'control';
      open.textContent = label;
      open.addEventListener('click', function() { choose.click(); });
      return [open, choose];
    },

    // A replay's bar: the timeline, Play/Pause, Step, slower and faster with the speed, and
    // where the replay stands; once it has ended, how it ended, Play again and Open another.
    // Every control sends the viewer's request down the same path as its key.
    barShown: false,
    barDragging: false,
    barSeekSentAt: -Infinity,
    barSeekTimer: null,
    barSeekSent: null,
    makeBar: function(window) {
      const bar = PageView.protocol.bar;
      const asked = bar.requests;
      const send = function(name, ms) {
        _racer_page_bar_request(window, asked[name], ms || 0);
      };
      const timeline = document.getElementById('viewer-timeline');
      // Dragged, it seeks as it goes, a few times a second at most, and to where it is let go.
      const seekNow = function() {
        PageView.barSeekTimer = null;
        const ms = Number(timeline.value);
        if (ms === PageView.barSeekSent) {
          return;
        }
        PageView.barSeekSent = ms;
        PageView.barSeekSentAt = performance.now();
        if (PageView.hooks) {
          PageView.hooks.barSeeks++;
        }
        send('seekTo', ms);
      };
      timeline.addEventListener('input', function() {
        PageView.barDragging = true;
        if (PageView.barSeekTimer !== null) {
          return;
        }
        const wait = PageView.barSeekSentAt + bar.seekEveryMs - performance.now();
        if (wait <= 0) {
          seekNow();
        } else {
          PageView.barSeekTimer = setTimeout(seekNow, wait);
        }
      });
      timeline.addEventListener('change', function() {
        PageView.barDragging = false;
        if (PageView.barSeekTimer !== null) {
          clearTimeout(PageView.barSeekTimer);
        }
        seekNow();
      });
      const click = function(id, act) {
        document.getElementById(id).addEventListener('click', function() {
          PageView.noteKey();
          act();
        });
      };
      click('viewer-play', function() { _racer_page_bar_pause(window); });
      click('viewer-step', function() { send('step'); });
      click('viewer-slower', function() { send('slower'); });
      click('viewer-faster', function() { send('faster'); });
      click('viewer-again', function() {
        if (PageView.hooks) {
          PageView.hooks.replayEnded = null;
        }
        _racer_page_bar_again(window);
      });
      const chooser = PageView.replayChooser('viewer-open', 'viewer-file', 'Open another\u2026');
      chooser[0].classList.add('once-ended');
      document.getElementById('viewer-again').after(...chooser);
      document.getElementById('viewer-keys').addEventListener('click', function() {
        PageView.setKeysPanel(true);
      });
    },

    // The ended page's offer: Play again, the run's replay to download and, where the browser
    // shares files, to share, and a replay file to open.
    offerEnded: function(file, why) {
      const actions = document.getElementById('ended-actions');
      actions.textContent = '';
      const note = document.getElementById('ended-note');
      note.hidden = true;
      const again = document.createElement('button');
      again.type = 'button';
      again.id = 'play-again';
      again.className = 'control';
      again.textContent = 'Play again';
      again.addEventListener('click', function() {
        if (again.disabled) {
          return;
        }
        again.disabled = true;
        if (PageView.hooks) {
          PageView.hooks.playAgainAt = performance.now();
          PageView.hooks.newRunPictureAt = null;
        }
        _racer_page_play_again(PageView.window);
      });
      actions.appendChild(again);
      if (file) {
        const link = document.createElement('a');
        link.id = 'replay-download';
        link.className = 'control';
        link.href = URL.createObjectURL(file);
        link.download = file.name;
        link.textContent = "Download this run's replay";
        actions.appendChild(link);
        if (globalThis.navigator && typeof navigator.canShare === 'function' &&
            typeof navigator.share === 'function' && navigator.canShare({files: [file]})) {
          const share = document.createElement('button');
          share.type = 'button';
          share.id = 'replay-share';
          share.className = 'control';
          share.textContent = "Share this run's replay\u2026";
          share.addEventListener('click', function() {
            navigator.share({files: [file], title: 'Passage Racer replay'}).catch(function(error) {
              if (error && error.name !== 'AbortError') {
                note.textContent = 'The replay could not be shared: ' + error.message +
                    '. Download it instead.';
                note.hidden = false;
              }
            });
          });
          actions.appendChild(share);
        }
        if (why) {
          note.textContent = 'The replay is cut short where the recording stopped: ' + why + '.';
          note.hidden = false;
        }
      }
      actions.append(...PageView.replayChooser('replay-choose', 'replay-file',
                                                'Open a replay\u2026'));
    },

    // The on-screen pad: its two groups of keys, and whether it is shown.
    cross: null,
    keys: null,
    padShown: false,
    // The browser's full screen as the display mode wants it, and a change under way.
    fullScreenWanted: false,
    fullScreenBusy: false,
    // The tests' view of the page, or null.
    hooks: null,
    // When the module's runtime was ready, for the page's figures.
    runtimeAt: null,
    // Whether the game has drawn: until then the page shows its loading line, not the canvas.
    drawn: false,
    // What the game's C++ side and this script agree on, handed over at start and written
    // nowhere else: the key flags' bits, the key text's size, the pads' buttons and numbers, the
    // touch pad's keys, the layout's boxes and the frame's size (platform/web/PageProtocol.h).
    protocol: null,

    // The flags of a key that goes down, as the protocol's bits.
    keyFlags: function(event) {
      const bits = PageView.protocol.keyFlags;
      const state = function(name) {
        return event.getModifierState ? event.getModifierState(name) : false;
      };
      return (event.ctrlKey ? bits.ctrl : 0) | (event.altKey ? bits.alt : 0) |
          (event.shiftKey ? bits.shift : 0) | (event.metaKey ? bits.meta : 0) |
          (state('AltGraph') ? bits.altGraph : 0) | (state('CapsLock') ? bits.capsLock : 0) |
          (state('NumLock') ? bits.numLock : 0) | (event.location === 3 ? bits.numpad : 0);
    },
    // The page's window in the module, for the page's own controls.
    window: 0,
    // The list of keys, as the program hands it over: keys, action and touch names per entry.
    keyGuide: [],
    // The keys of a replay being watched, in the same form.
    viewerKeyGuide: [],
    // Where the picture lies and the room the pad leaves, in CSS pixels, for the keys' place.
    room: null,

    // A key or a touch of the pad went to the game: counted for the page's tests and figures.
    noteKey: function() {
      if (PageView.hooks) {
        PageView.hooks.keys++;
        PageView.hooks.lastKeyAt = performance.now();
      }
    },

    // The replay the player chose before the page reloaded into it, as UTF-8, and its name.
    replayBytes: null,
    replayName: '',

    // Plays a replay file: the page reloads into it, handing it over through the session's
    // storage, which the page's start-up reads (and empties) before the game starts.
    playReplay: function(file) {
      // The most a page keeps of a run is the most it plays: told at once, in one line, rather
      // than found out by a browser that runs out of room.
      var mostBytes = 64 * 1024 * 1024;
      if (file.size > mostBytes) {
        PageView.showProblem('Passage Racer cannot play this replay.',
                             file.name + ': the file is larger than the 64 MiB a page plays (' +
                                 file.size + ' bytes)',
                             'Check it with passage-racer --verify on a computer.', true);
        return;
      }
      file.text().then(function(text) {
        try {
          sessionStorage.setItem('passage-racer-replay', JSON.stringify({name: file.name, text: text}));
        } catch (error) {
          PageView.showProblem('Passage Racer cannot play this replay.',
                               file.name + ' could not be handed over to the game: ' + error.message,
                               'A replay this large cannot be played in this browser.', true);
          return;
        }
        // A reload of the same address, which every browser makes, also under a service worker.
        location.replace(location.href);
      }, function(error) {
        PageView.showProblem('Passage Racer cannot play this replay.',
                             file.name + ' could not be read: ' + error.message,
                             'Choose the file again.', true);
      });
    },

    // One problem, told on the page in place of the picture; a replay's problem offers another
    // replay to open and the game to play.
    showProblem: function(title, cause, advice, offerReplays) {
      if (PageView.canvas) {
        PageView.canvas.hidden = true;
      }
      [PageView.cross, PageView.keys, document.getElementById('ended'),
       document.getElementById('loading'), document.getElementById('keys-line'),
       document.getElementById('keys-button'), document.getElementById('viewer-bar'),
       document.getElementById('keys-panel')].forEach(function(e) {
        if (e) {
          e.hidden = true;
        }
      });
      document.getElementById('failure-title').textContent = title;
      document.getElementById('failure-cause').textContent = cause;
      document.getElementById('failure-advice').textContent = advice;
      const actions = document.getElementById('failure-actions');
      actions.textContent = '';
      if (offerReplays) {
        const play = document.createElement('button');
        play.type = 'button';
        play.id = 'failure-play';
        play.className = 'control';
        play.textContent = 'Play the game';
        // The replay was taken at the start: the page starts anew with the game.
        play.addEventListener('click', function() { location.replace(location.href); });
        actions.append(...PageView.replayChooser('failure-open', 'failure-file',
                                                 'Open another replay\u2026'), play);
      }
      actions.hidden = !offerReplays;
      document.getElementById('failure').hidden = false;
      console.error(title + ' ' + cause);
    },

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

    // Brings the browser's full screen to what the display mode wants, one change at a time:
    // a request made while another is under way would be decided by the state before it, and
    // Alt+Enter pressed quickly would leave the two out of step. A request that the browser
    // refuses is not repeated.
    settleFullScreen: function() {
      if (PageView.fullScreenBusy) {
        return;
      }
      const shown = document.fullscreenElement !== null;
      if (PageView.fullScreenWanted === shown) {
        return;
      }
      const page = document.documentElement;
      if (PageView.fullScreenWanted && !page.requestFullscreen) {
        return;
      }
      PageView.fullScreenBusy = true;
      const change = PageView.fullScreenWanted ? page.requestFullscreen() : document.exitFullscreen();
      change.then(function() {
        PageView.fullScreenBusy = false;
        PageView.settleFullScreen();
      }, function() {
        PageView.fullScreenBusy = false;
        // Refused: the page lets the browser's full screen be what it is.
        PageView.fullScreenWanted = document.fullscreenElement !== null;
      });
    },

    // The on-screen pad: a cross of the direction keys and a column of the other keys, each a
    // button named by its key. A button goes down with a touch (or a click) and up when it ends;
    // several can be held at once.
    makePad: function(window) {
      const groups = [{id: 'pad-cross', name: 'cross'}, {id: 'pad-keys', name: 'keys'}];
      const made = groups.map(function(group) {
        const box = document.createElement('div');
        box.id = group.id;
        box.className = 'pad';
        box.hidden = true;
        const grid = document.createElement('div');
        grid.className = 'pad-grid';
        box.appendChild(grid);
        PageView.protocol.touchKeys.filter(function(key) {
          return key.group === group.name;
        }).forEach(function(key) {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = key.label;
          button.setAttribute('aria-label', key.label);
          button.tabIndex = -1;
          button.style.gridColumn = String(key.column);
          button.style.gridRow = String(key.row);
          const control = key.control;
          const up = function() {
            if (button.classList.contains('held')) {
              button.classList.remove('held');
              _racer_page_pad_key(window, control, 0);
            }
          };
          button.addEventListener('pointerdown', function(event) {
            event.preventDefault();
            if (button.setPointerCapture) {
              button.setPointerCapture(event.pointerId);
            }
            if (!button.classList.contains('held')) {
              button.classList.add('held');
              PageView.noteKey();
              _racer_page_pad_key(window, control, 1);
            }
          });
          button.addEventListener('pointerup', up);
          button.addEventListener('pointercancel', up);
          button.addEventListener('lostpointercapture', up);
          button.addEventListener('contextmenu', function(event) { event.preventDefault(); });
          grid.appendChild(button);
        });
        document.body.appendChild(box);
        return box;
      });
      PageView.cross = made[0];
      PageView.keys = made[1];
    },
  },
  $PageView__postset: 'addOnInit(function() { PageView.runtimeAt = performance.now(); });' +
      'if (Module["replay"]) { PageView.replayBytes = new TextEncoder().encode(Module["replay"].text);' +
      ' PageView.replayName = String(Module["replay"].name); }',

  // Binds the canvas and takes the page's keys: every key that goes down while the page has the
  // keyboard, wherever its focus lies, is written into `keyText` (KeyboardEvent.key, then .code,
  // 32 bytes each) and handed to the window's key map; the window answers whether the page keeps
  // the key from the browser. On a device with touch the pad is shown from the start; elsewhere
  // at the first touch.
  racer_page_start__deps: ['$PageView'],
  racer_page_start: function(window, keyText, protocol) {
    PageView.protocol = JSON.parse(PageView.readText(protocol));
    const frame = PageView.protocol.frame;
    PageView.window = window;
    const canvas = document.getElementById('screen');
    PageView.canvas = canvas;
    PageView.context = canvas.getContext('2d', {alpha: false});
    PageView.image = PageView.context.createImageData(frame.width, frame.height);
    if (new URLSearchParams(location.search).has('hooks')) {
      PageView.hooks = {
        canvas: canvas, context: PageView.context,
        frames: 0, changes: 0, lastChangeAt: null, keys: 0, lastKeyAt: null,
        polls: 0, mode: -1, paused: false, hidden: false, ended: false, watch: null,
        padShown: false, pads: 0, replaying: PageView.replayBytes !== null, replayEnded: null,
        keysPanel: false, runs: 1, playAgainAt: null, newRunPictureAt: null,
        // A replay's status as the bar last showed it, and the seeks its timeline sent.
        viewer: null, barSeeks: 0,
        runtimeAt: PageView.runtimeAt,
        // The game thread's polls now, also while the page draws nothing (hidden, say).
        livePolls: function() { return _racer_page_polls(window); },
        // Every key that has gone down to the game so far, queued or not.
        keysDown: function() { return _racer_page_keys_down(window); },
        // The module the page runs, whose marks tell the page's tests which build runs, and its
        // runtime's abort, as a fault inside the game would call it.
        wasmModule: wasmModule,
        abortRuntime: function(why) { abort(why); },
      };
      globalThis.racer = PageView.hooks;
    }
    const textSize = PageView.protocol.keyTextSize;
    globalThis.addEventListener('keydown', function(event) {
      if (PageView.pageKey(event)) {
        return;
      }
      PageView.writeText(event.key || '', keyText, textSize);
      PageView.writeText(event.code || '', keyText + textSize, textSize);
      const bits = PageView.keyFlags(event);
      PageView.noteKey();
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
    document.addEventListener('fullscreenchange', PageView.settleFullScreen);
    // A replay file dropped anywhere on the page plays.
    document.addEventListener('dragover', function(event) {
      if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
      }
    });
    document.addEventListener('drop', function(event) {
      const files = event.dataTransfer ? event.dataTransfer.files : null;
      if (files && files.length > 0) {
        event.preventDefault();
        PageView.playReplay(files[0]);
      }
    });

    // A replay file opened with the installed page (its manifest's file handler) plays.
    if (globalThis.launchQueue && typeof launchQueue.setConsumer === 'function') {
      launchQueue.setConsumer(function(params) {
        if (!params || !params.files || params.files.length === 0) {
          return;
        }
        Promise.resolve(params.files[0].getFile()).then(PageView.playReplay, function(error) {
          PageView.showProblem('Passage Racer cannot play this replay.',
                               'The file could not be read: ' + error.message,
                               'Open the file again.', true);
        });
      });
    }
    document.getElementById('keys-button').addEventListener('click', function() {
      PageView.setKeysPanel(true);
    });
    document.getElementById('keys-close').addEventListener('click', function() {
      PageView.setKeysPanel(false);
    });
    document.addEventListener('pointerdown', PageView.dismissKeysLine, true);

    PageView.makePad(window);
    PageView.makeBar(window);
    const showPad = function() {
      PageView.padShown = true;
      if (PageView.hooks) {
        PageView.hooks.padShown = true;
      }
    };
    if (globalThis.matchMedia && matchMedia('(pointer: coarse)').matches) {
      showPad();
    } else {
      document.addEventListener('pointerdown', function(event) {
        if (event.pointerType === 'touch') {
          showPad();
        }
      }, true);
    }
    return PageView.padShown ? 1 : 0;
  },

  racer_page_pad_shown__deps: ['$PageView'],
  racer_page_pad_shown: function() { return PageView.padShown ? 1 : 0; },

  // The page in device pixels, and device pixels per CSS pixel.
  racer_page_pixel_ratio: function() { return globalThis.devicePixelRatio || 1; },
  racer_page_device_width: function() {
    return Math.round(document.documentElement.getBoundingClientRect().width *
                      (globalThis.devicePixelRatio || 1));
  },
  racer_page_device_height: function() {
    return Math.round(document.documentElement.getBoundingClientRect().height *
                      (globalThis.devicePixelRatio || 1));
  },

  // Places the picture and the pad, given in device pixels: in CSS pixels they land on whole
  // device pixels whatever the ratio.
  racer_page_place__deps: ['$PageView'],
  racer_page_place: function(layout, ratio, smoothed, padShown) {
    const boxes = PageView.protocol.layout;
    const frame = PageView.protocol.frame;
    const rect = function(box) {
      const at = (layout >> 2) + box;
      return {x: HEAP32[at], y: HEAP32[at + 1], width: HEAP32[at + 2], height: HEAP32[at + 3]};
    };
    // The picture by a transform, which counts in floating point: a box's own place and size
    // count in 64ths of a CSS pixel, which misses whole device pixels at most ratios.
    const picture = rect(boxes.picture);
    const style = PageView.canvas.style;
    style.left = '0';
    style.top = '0';
    style.width = frame.width + 'px';
    style.height = frame.height + 'px';
    style.transformOrigin = '0 0';
    style.transform = 'translate(' + (picture.x / ratio) + 'px, ' + (picture.y / ratio) + 'px) ' +
        'scale(' + (picture.width / (frame.width * ratio)) + ', ' +
        (picture.height / (frame.height * ratio)) + ')';
    style.imageRendering = smoothed ? 'auto' : 'pixelated';
    PageView.cross.hidden = !padShown;
    PageView.keys.hidden = !padShown;
    const place = function(element, box) {
      const r = rect(box);
      element.style.left = (r.x / ratio) + 'px';
      element.style.top = (r.y / ratio) + 'px';
      element.style.width = (r.width / ratio) + 'px';
      element.style.height = (r.height / ratio) + 'px';
    };
    if (padShown) {
      place(PageView.cross, boxes.cross);
      place(PageView.keys, boxes.keys);
    }
    // A replay's bar, right under the picture.
    const bar = document.getElementById('viewer-bar');
    bar.hidden = !PageView.barShown;
    const barBox = rect(boxes.bar);
    if (PageView.barShown) {
      place(bar, boxes.bar);
      bar.dataset.rows = String(Math.round(barBox.height / ratio / PageView.protocol.bar.rowCss));
    }
    // The room the pad leaves: a row below the picture, or a column each side. What the page's
    // other words must keep clear of is the picture, with the bar under it.
    const cross = rect(boxes.cross);
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight;
    const padRow = padShown && cross.y > 0;
    const shown = PageView.barShown && barBox.height > 0
      ? {x: Math.min(picture.x, barBox.x), y: picture.y,
         width: Math.max(picture.x + picture.width, barBox.x + barBox.width) -
             Math.min(picture.x, barBox.x),
         height: barBox.y + barBox.height - picture.y}
      : picture;
    PageView.room = {
      picture: {x: shown.x / ratio, y: shown.y / ratio, width: shown.width / ratio,
                height: shown.height / ratio},
      top: 0, bottom: padRow ? cross.y / ratio : height, width: width,
    };
    PageView.placeKeys();
  },

  // The pads the browser knows, as numbers: per pad whether it is there, then its buttons in the
  // protocol's order (1 for down), then the left stick's x and y. A pad that the browser knows in
  // no standard layout is read as most such pads are laid out: the first stick on the first two
  // axes, the d-pad on the last two (on pads of four axes or more), the main button first; its
  // other buttons do nothing, since nothing says which is which.
  racer_page_read_pads__deps: ['$PageView'],
  racer_page_read_pads: function(out, most) {
    const pads = globalThis.navigator && navigator.getGamepads ? navigator.getGamepads() : [];
    const slots = PageView.protocol.pad;
    const buttons = slots.buttons;
    const stride = slots.numbers;
    let seen = 0;
    for (let i = 0; i < most; ++i) {
      const pad = i < pads.length ? pads[i] : null;
      const at = (out >> 2) + i * stride;
      const usable = pad && pad.connected;
      HEAPF32[at + slots.present] = usable ? 1 : 0;
      if (!usable) {
        continue;
      }
      ++seen;
      if (pad.mapping === 'standard') {
        buttons.forEach(function(index, j) {
          const button = pad.buttons[index];
          HEAPF32[at + slots.firstButton + j] = button && button.pressed ? 1 : 0;
        });
      } else {
        const other = slots.otherLayout;
        const axes = pad.axes.length;
        const dpadX = axes >= 4 ? pad.axes[axes - 2] : 0;
        const dpadY = axes >= 4 ? pad.axes[axes - 1] : 0;
        for (let j = 0; j < buttons.length; ++j) {
          HEAPF32[at + slots.firstButton + j] = 0;
        }
        const hold = function(slot, down) {
          HEAPF32[at + slots.firstButton + slot] = down ? 1 : 0;
        };
        hold(other.main, pad.buttons.length > 0 && pad.buttons[0].pressed);
        hold(other.up, dpadY < -0.5);
        hold(other.down, dpadY > 0.5);
        hold(other.left, dpadX < -0.5);
        hold(other.right, dpadX > 0.5);
      }
      HEAPF32[at + slots.stickX] = pad.axes.length > 0 ? pad.axes[0] : 0;
      HEAPF32[at + slots.stickY] = pad.axes.length > 1 ? pad.axes[1] : 0;
    }
    if (PageView.hooks) {
      PageView.hooks.pads = seen;
    }
  },

  racer_page_draw__deps: ['$PageView'],
  racer_page_draw: function(rgba, bytes) {
    PageView.image.data.set(HEAPU8.subarray(rgba, rgba + bytes));
    PageView.context.putImageData(PageView.image, 0, 0);
    if (!PageView.drawn) {
      PageView.drawn = true;
      document.getElementById('loading').hidden = true;
      PageView.canvas.classList.remove('waiting');
      PageView.placeKeys();
    }
    const hooks = PageView.hooks;
    if (hooks) {
      if (hooks.playAgainAt !== null && hooks.newRunPictureAt === null) {
        hooks.newRunPictureAt = performance.now();
      }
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

  // The browser's full screen as the display mode wants it. Entering it is allowed only inside
  // a key handler or a touch, so the game's own request at start-up only fills the page.
  racer_page_full_screen__deps: ['$PageView'],
  racer_page_full_screen: function(on) {
    PageView.fullScreenWanted = on !== 0;
    PageView.settleFullScreen();
  },

  // The game has ended: the page says so, and offers Play again, the run's replay for download
  // (with why it is not whole, if it is not) and to share, and a way to play a replay file.
  racer_page_show_ended__deps: ['$PageView'],
  racer_page_show_ended: function(recording, size, failure) {
    if (PageView.hooks) {
      PageView.hooks.ended = true;
    }
    PageView.setKeysPanel(false);
    PageView.canvas.hidden = true;
    PageView.cross.hidden = true;
    PageView.keys.hidden = true;
    PageView.barShown = false;
    document.getElementById('viewer-bar').hidden = true;
    let file = null;
    if (recording) {
      // Copied out of the module's shared memory, which a file cannot be made of.
      const text = HEAPU8.slice(recording, recording + size);
      const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
      // As text, which every browser that shares files takes; the name keeps its type.
      file = new File([text], 'passage-racer-' + stamp + '.rpl', {type: 'text/plain'});
    }
    PageView.offerEnded(file, PageView.readText(failure));
    document.getElementById('ended').hidden = false;
    PageView.placeKeys();
    document.getElementById('play-again').focus();
    PageView.fullScreenWanted = false;
    PageView.settleFullScreen();
  },

  // A new run starts: the page shows the game again, from its start, as at the first.
  racer_page_run_started__deps: ['$PageView'],
  racer_page_run_started: function() {
    document.getElementById('ended').hidden = true;
    document.getElementById('failure').hidden = true;
    PageView.replayBytes = null;
    PageView.drawn = false;
    PageView.canvas.classList.add('waiting');
    PageView.canvas.hidden = false;
    if (document.activeElement && document.activeElement !== document.body) {
      document.activeElement.blur();
    }
    const hooks = PageView.hooks;
    if (hooks) {
      hooks.ended = false;
      hooks.replaying = false;
      hooks.replayEnded = null;
      hooks.runs++;
    }
  },

  // The game has taken its first key, from the keyboard, the touch pad or a game pad.
  racer_page_first_key__deps: ['$PageView'],
  racer_page_first_key: function() {
    PageView.dismissKeysLine();
  },

  // The list of keys, from the program: one entry a line, its fields parted by tabs.
  racer_page_key_guide__deps: ['$PageView'],
  racer_page_key_guide: function(lines, viewerLines) {
    const read = function(at) {
      return PageView.readText(at).split('\n').filter(Boolean).map(function(line) {
        const fields = line.split('\t');
        return {keys: fields[0], action: fields[1], touch: fields[2] || ''};
      });
    };
    PageView.keyGuide = read(lines);
    PageView.viewerKeyGuide = read(viewerLines);
  },

  // The replay the page reloaded into: its size in bytes (-1 for none), its file's name, and its
  // text a piece at a time, so that the game never holds it whole: the bytes from `offset` into
  // `piece`, at most `size` of them, and how many.
  racer_page_replay_size__deps: ['$PageView'],
  racer_page_replay_size: function() {
    return PageView.replayBytes === null ? -1 : PageView.replayBytes.length;
  },
  racer_page_replay_name__deps: ['$PageView'],
  racer_page_replay_name: function(name, nameSize) {
    PageView.writeText(PageView.replayName, name, nameSize);
  },
  racer_page_replay_piece__deps: ['$PageView'],
  racer_page_replay_piece: function(offset, piece, size) {
    const bytes = PageView.replayBytes.subarray(offset, offset + size);
    HEAPU8.set(bytes, piece);
    return bytes.length;
  },
  // Whether a replay's bar is shown: for a replay being watched, from its start.
  racer_page_viewer_bar__deps: ['$PageView'],
  racer_page_viewer_bar: function(shown) {
    PageView.barShown = shown !== 0;
    PageView.barSeekSent = null;
    document.getElementById('viewer-bar').hidden = !PageView.barShown;
  },

  // Where the replay stands: the timeline (left alone while it is dragged), the speed, Play or
  // Pause, and the status in words; once ended, how it ended, with Play again and Open another.
  racer_page_viewer_status__deps: ['$PageView'],
  racer_page_viewer_status: function(status) {
    // Written once by the program (app/web/WebProgram.cpp): its fields as they are.
    const v = JSON.parse(PageView.readText(status));
    const words = v.text;
    const ended = v.ended;
    const timeline = document.getElementById('viewer-timeline');
    timeline.max = String(v.totalMs);
    if (!PageView.barDragging) {
      timeline.value = String(v.ms);
    }
    timeline.setAttribute('aria-valuetext', ended ? words : words.split(', ')[0]);
    document.getElementById('viewer-speed').textContent = v.speed;
    const play = document.getElementById('viewer-play');
    play.textContent = v.paused ? 'Play' : 'Pause';
    play.setAttribute('aria-pressed', v.paused ? 'true' : 'false');
    const where = document.getElementById('viewer-where');
    where.textContent = words;
    where.classList.toggle('departed', ended && !v.matched);
    // Once ended, the controls that play give way to the two that start anew; the focus goes
    // with them rather than to nowhere.
    const bar = document.getElementById('viewer-bar');
    const wasEnded = bar.classList.contains('ended');
    const inBar = bar.contains(document.activeElement);
    bar.classList.toggle('ended', ended);
    if (inBar && wasEnded !== ended) {
      document.getElementById(ended ? 'viewer-again' : 'viewer-play').focus();
    }
    const hooks = PageView.hooks;
    if (hooks) {
      hooks.viewer = v;
      hooks.replayEnded = ended ? (v.matched ? 'matched' : 'departed') : null;
    }
  },
  racer_page_show_replay_problem__deps: ['$PageView'],
  racer_page_show_replay_problem: function(title, cause, advice) {
    PageView.showProblem(PageView.readText(title), PageView.readText(cause),
                         PageView.readText(advice), true);
  },
});
