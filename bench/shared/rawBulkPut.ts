/** The baseline of the in-window benchmarks: rows put in the clear into a bare IndexedDB store, `batch` per transaction; answers the milliseconds. */
export function rawBulkPut(rows: readonly { key: string }[], name: string, batch = 1000): Promise<number> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(name, 1);
    open.onupgradeneeded = () => open.result.createObjectStore('rows', { keyPath: 'key' }).createIndex('scopeKey', 'scopeKey');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const started = performance.now();
      let index = 0;
      const next = () => {
        if (index >= rows.length) {
          const elapsed = performance.now() - started;
          db.close();
          indexedDB.deleteDatabase(name);
          resolve(elapsed);
          return;
        }
        const tx = db.transaction('rows', 'readwrite');
        const store = tx.objectStore('rows');
        for (const row of rows.slice(index, index + batch)) store.put(row);
        index += batch;
        tx.oncomplete = next;
        tx.onerror = () => reject(tx.error);
      };
      next();
    };
  });
}

