// A short word to the player about something the page does or did on its own (a large file
// being opened, a run kept as a file opened): one line at the top of the page for a few
// seconds, read out by screen readers, and never in the way of a tap.

const SHOWN_SECONDS = 8;

export function makeNotice() {
  const element = document.getElementById("notice");
  let timer = null;
  return {
    say(words) {
      element.textContent = words;
      element.hidden = false;
      clearTimeout(timer);
      timer = setTimeout(() => { element.hidden = true; }, SHOWN_SECONDS * 1000);
    },
  };
}
