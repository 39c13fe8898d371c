// The browser's full screen as the display mode wants it, one change at a time: a request made
// while another is under way would be decided by the state before it, and Alt+Enter pressed
// quickly would leave the two out of step. A request that the browser refuses is not repeated.
// Entering it is allowed only inside a key handler or a touch, so the game's own request at
// start-up only fills the page.

export function makeFullScreen() {
  let wanted = false;
  let busy = false;
  const settle = function () {
    if (busy) {
      return;
    }
    const shown = document.fullscreenElement !== null;
    if (wanted === shown) {
      return;
    }
    const page = document.documentElement;
    if (wanted && !page.requestFullscreen) {
      return;
    }
    busy = true;
    const change = wanted ? page.requestFullscreen() : document.exitFullscreen();
    change.then(function () {
      busy = false;
      settle();
    }, function () {
      busy = false;
      // Refused: the page lets the browser's full screen be what it is.
      wanted = document.fullscreenElement !== null;
    });
  };
  document.addEventListener("fullscreenchange", settle);
  return {
    want(on) {
      wanted = on;
      settle();
    },
  };
}
