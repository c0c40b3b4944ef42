// The lines typed in a run, for the arrow keys, as readline keeps them:
// up goes back to older ones, down forward to the line being typed.
export class Storia {
	constructor() {
		this.righe = [];
		this.qui = 0;
		this.bozza = "";
	}

	// A line handed over; one equal to the newest is kept once.
	ricorda(testo) {
		if (testo && testo !== this.righe[this.righe.length - 1])
			this.righe.push(testo);
		this.riparti();
	}

	// After any line is handed over, ↑ starts again from the newest.
	riparti() {
		this.qui = this.righe.length;
		this.bozza = "";
	}

	// The line to show after a step back (-1) or forward (+1) from the box
	// holding `attuale`, or null where there is none.
	passo(verso, attuale) {
		const dove = this.qui + verso;
		if (dove < 0 || dove > this.righe.length)
			return null;
		if (this.qui === this.righe.length)
			this.bozza = attuale;
		this.qui = dove;
		return dove === this.righe.length ? this.bozza : this.righe[dove];
	}
}
