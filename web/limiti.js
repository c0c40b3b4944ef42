// The page's limits, for the page and for the program's worker: what the
// screen keeps, how a chosen file is given, how often a program that
// writes on is shown.

// The scrollback, as a terminal keeps one: the screen keeps the last this many
// characters of the dialogue, which always hold the last answer and the
// prompt; what scrolls out above them is gone.
export const SCHERMO_MASSIMO = 250000;
export const ANNUNCIO_MASSIMO = 200;  // characters of a line read out
export const BLOCCO_FILE = 8 << 20;  // bytes of a chosen file given at a time
export const AVANTI = 2;  // blocks the program is given ahead of its reads
export const OGNI = 50;  // milliseconds between the batches of a program that writes on
// Milliseconds between two screens of a program that writes on, and before
// the blocks of a screen written anew are laid out (schermo.js).
export const RIDISEGNO = 250;
export const BLOCCO = 2000;  // characters of a block of the screen
export const SUBITO = 4;  // blocks of a screen written anew laid out at once: more than a screen
export const PER_FOTOGRAMMA = 10;  // blocks laid out at each frame after
// A screen reader hears of each block the screen makes, and Orca drops
// what a live region says among more than 50 such events: after more than
// FIUME blocks the read-out waits DOPO_IL_FIUME ms for them to be heard.
export const FIUME = 10;
export const LETTURA_DOPO = 1000;  // ms a file is read before the status line says so
export const DOPO_IL_FIUME = 1000;
// Milliseconds the box is left still, at a run's end, before the focus
// leaves it: Firefox tells a screen reader of what was typed later.
export const CASELLA_FERMA = 500;
// Milliseconds after the window is active again, a file dialog closed,
// before the box takes the focus: Orca hears of the window's activation
// late, and, hearing of it after the box's focus, leaves browse mode on.
export const DOPO_LA_FINESTRA = 300;
export const INTERROTTA = 130;  // the status a shell gives a program ended by SIGINT
