// A queue of pieces of text, each with a mark, that keeps at most the last
// so many characters: the program's output waiting in the worker to be
// sent, and the page's waiting to be shown.  What would scroll out of the
// screen at once is dropped as it comes, whole pieces at a time, so that
// a list's megabytes of prompts are never copied; the first piece is cut
// when the queue is taken, never inside a character.

// Where to cut `testo` at `via` or just after, never inside a character:
// a pair of UTF-16 units goes whole.
export function oltre(testo, via) {
	return via < testo.length && (testo.charCodeAt(via) & 0xfc00) === 0xdc00 ? via + 1 : via;
}

export class CodaLimitata {
	constructor(massimo) {
		this.massimo = massimo;
		this.svuota();
	}

	svuota() {
		this.pezzi = [];  // [text, mark]
		this.caratteri = 0;  // characters in this.pezzi
	}

	vuota() {
		return this.pezzi.length === 0;
	}

	accoda(testo, marca) {
		if (!testo)
			return;
		this.pezzi.push([testo, marca]);
		this.caratteri += testo.length;
		while (this.caratteri - this.pezzi[0][0].length >= this.massimo)
			this.caratteri -= this.pezzi.shift()[0].length;
	}

	// The pieces, at most `massimo` characters, and whether what came
	// reached that many (it fills the screen alone); the queue is left empty.
	prendi() {
		const { pezzi, caratteri } = this, troppo = caratteri - this.massimo;
		if (troppo > 0) {
			const [testo, marca] = pezzi[0];
			pezzi[0] = [testo.slice(oltre(testo, troppo)), marca];
		}
		this.svuota();
		return { pezzi, pieni: troppo >= 0 };
	}
}
