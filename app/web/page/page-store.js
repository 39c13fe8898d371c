// What the page keeps in the browser's own storage (IndexedDB, one database): the runs played
// on it, a piece at a time as they are played, and a replay file that was chosen but not yet
// taken by the game, so that a reload in between loses neither. Every call resolves, also where
// the browser keeps nothing (a private window may refuse): then with nothing, and `usable` says
// why.

const NAME = "passage-racer";
const VERSION = 1;

// The stores: each run's description, its recording's pieces by [run, piece], and the replay
// waiting for the game.
const RUNS = "runs";
const PIECES = "pieces";
const PENDING = "pending";

const done = (request) => new Promise((resolve, reject) => {
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});
const finished = (transaction) => new Promise((resolve, reject) => {
  transaction.oncomplete = () => resolve();
  transaction.onabort = transaction.onerror = () => reject(transaction.error);
});

export function openStore() {
  let why = null;
  const database = new Promise(function (resolve) {
    if (!globalThis.indexedDB) {
      why = "this browser has no storage for pages";
      resolve(null);
      return;
    }
    let request;
    try {
      request = indexedDB.open(NAME, VERSION);
    } catch (error) {
      why = error.message;
      resolve(null);
      return;
    }
    request.onupgradeneeded = function () {
      const db = request.result;
      db.createObjectStore(RUNS, { keyPath: "id", autoIncrement: true });
      db.createObjectStore(PIECES);
      db.createObjectStore(PENDING);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = function () {
      why = request.error ? request.error.message : "the browser refused its storage";
      resolve(null);
    };
  });
  // One transaction over `stores`, `work` given them; resolves with work's result once the
  // transaction is complete, or rejects.
  const inside = async function (stores, mode, work) {
    const db = await database;
    if (db === null) {
      throw new Error(why);
    }
    const transaction = db.transaction(stores, mode);
    const result = work(...stores.map((name) => transaction.objectStore(name)));
    await finished(transaction);
    return result instanceof Promise ? await result : result;
  };
  const piecesOf = (id) => IDBKeyRange.bound([id, 0], [id, Infinity]);

  return {
    get why() { return why; },
    usable: async () => (await database) !== null,

    // A new run: its description, which gets its id, and its first piece, together.
    async addRun(run, bytes) {
      let id;
      await inside([RUNS, PIECES], "readwrite", (runs, pieces) => {
        runs.add(run).onsuccess = function (event) {
          id = event.target.result;
          pieces.put(bytes, [id, 0]);
          runs.put({ ...run, id });
        };
      });
      return id;
    },
    // The next piece of a run's recording, and its description as it now stands.
    appendPiece: (run, piece, bytes) => inside([RUNS, PIECES], "readwrite", (runs, pieces) => {
      pieces.put(bytes, [run.id, piece]);
      runs.put(run);
    }),
    runs: () => inside([RUNS], "readonly", (runs) => done(runs.getAll())),
    // A run's recording, whole, as a file's bytes.
    async recording(id) {
      const pieces = await inside([PIECES], "readonly", (store) => done(store.getAll(piecesOf(id))));
      return new Blob(pieces);
    },
    removeRun: (id) => inside([RUNS, PIECES], "readwrite", (runs, pieces) => {
      runs.delete(id);
      pieces.delete(piecesOf(id));
    }),

    // The replay chosen for the game and not yet taken: {name, bytes}, or undefined.
    keepPending: (file) => inside([PENDING], "readwrite", (store) => store.put(file, "replay")),
    pending: () => inside([PENDING], "readonly", (store) => done(store.get("replay"))),
    dropPending: () => inside([PENDING], "readwrite", (store) => store.delete("replay")),
  };
}
