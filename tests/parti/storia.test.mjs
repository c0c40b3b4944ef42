// The history of typed lines, as readline keeps it: node --test tests/parti/
import assert from "node:assert/strict";
import { test } from "node:test";
import { Storia } from "../../web/storia.js";

// Each row: the lines handed over, then the steps (-1 up, +1 down) from a
// box holding `bozza`, and what each step shows (null: nothing to show).
const CASI = [
	["empty: nothing either way", [], "x", [[-1, null], [1, null]]],
	["up to the oldest, then no further", ["a", "b"], "", [[-1, "b"], [-1, "a"], [-1, null]]],
	["down back to the draft", ["a", "b"], "bozza", [[-1, "b"], [-1, "a"], [1, "b"], [1, "bozza"], [1, null]]],
	["a line repeated at once is kept once", ["a", "a", "b", "b"], "", [[-1, "b"], [-1, "a"], [-1, null]]],
	["a line repeated later is kept again", ["a", "b", "a"], "", [[-1, "a"], [-1, "b"], [-1, "a"]]],
	["an empty line is not kept", ["a", ""], "", [[-1, "a"], [-1, null]]],
	["a draft equal to a line is still the draft", ["a"], "a", [[-1, "a"], [1, "a"], [1, null]]],
];

for (const [nome, righe, bozza, passi] of CASI) {
	test(nome, () => {
		const storia = new Storia();
		for (const r of righe)
			storia.ricorda(r);
		let casella = bozza;
		for (const [verso, atteso] of passi) {
			const visto = storia.passo(verso, casella);
			assert.equal(visto, atteso, `step ${verso} from ${JSON.stringify(casella)}`);
			if (visto !== null)
				casella = visto;
		}
	});
}

test("a recalled line edited keeps its edit until a line is handed over", () => {
	const storia = new Storia();
	for (const r of ["a", "b", "c"])
		storia.ricorda(r);
	assert.equal(storia.passo(-1, "bozza"), "c");
	assert.equal(storia.passo(-1, "c!"), "b");
	assert.equal(storia.passo(-1, "b!"), "a");
	assert.equal(storia.passo(1, "a"), "b!");
	assert.equal(storia.passo(1, "b!"), "c!");
	assert.equal(storia.passo(1, "c!"), "bozza");
	storia.ricorda("d");
	assert.deepEqual([-1, -1, -1].map(() => storia.passo(-1, "")), ["d", "c", "b"], "as typed, once a line is handed over");
});

test("a line handed over starts again from the newest", () => {
	const storia = new Storia();
	storia.ricorda("a");
	storia.ricorda("b");
	assert.equal(storia.passo(-1, ""), "b");
	assert.equal(storia.passo(-1, "b"), "a");
	storia.riparti();
	assert.equal(storia.passo(-1, "nuova"), "b");
	assert.equal(storia.passo(1, "b"), "nuova");
});
