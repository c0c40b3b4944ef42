// The capped queue of pieces that both the worker and the screen keep:
// node --test tests/parti/
import assert from "node:assert/strict";
import { test } from "node:test";
import { CodaLimitata, oltre } from "../../web/pezzi.js";

// Each row: the cap, the pieces given, the pieces taken, and whether they fill the cap.
const CASI = [
	["under the cap, as given", 10, [["abc", 1], ["de", 2]], [["abc", 1], ["de", 2]], false],
	["empty pieces are not kept", 10, [["", 1], ["a", 2], ["", 3]], [["a", 2]], false],
	["exactly the cap fills it", 5, [["abc", 1], ["de", 2]], [["abc", 1], ["de", 2]], true],
	["whole pieces go from the front", 5, [["aaaa", 1], ["bbbb", 2], ["cc", 3]], [["bbb", 2], ["cc", 3]], true],
	["the first piece is cut to the cap", 4, [["abcdef", 1]], [["cdef", 1]], true],
	["never inside a character: the pair goes whole", 3, [["a\u{1F600}bc", 1]], [["bc", 1]], true],
	["a pair at the cut's end stays", 3, [["ab\u{1F600}", 1]], [["b\u{1F600}", 1]], true],
];

for (const [nome, massimo, dati, attesi, pieni] of CASI) {
	test(nome, () => {
		const coda = new CodaLimitata(massimo);
		for (const [testo, marca] of dati)
			coda.accoda(testo, marca);
		assert.deepEqual(coda.prendi(), { pezzi: attesi, pieni });
		assert.ok(coda.vuota(), "empty once taken");
		assert.deepEqual(coda.prendi(), { pezzi: [], pieni: false });
	});
}

test("a long stream keeps its last characters and no more pieces than it needs", () => {
	const coda = new CodaLimitata(1000);
	let tutto = "";
	for (let i = 0; i < 5000; i++) {
		const testo = "riga " + i + "\n";
		coda.accoda(testo, "");
		tutto += testo;
		assert.ok(coda.pezzi.length <= 1000 / 5 + 2, "pieces kept");
	}
	const { pezzi } = coda.prendi();
	assert.equal(pezzi.map(([t]) => t).join(""), tutto.slice(-1000));
});

test("oltre steps past a low surrogate only", () => {
	const testo = "a\u{1F600}b";
	assert.deepEqual([0, 1, 2, 3, 4].map(via => oltre(testo, via)), [0, 1, 3, 3, 4]);
});
