// dizionario: reads pairs of an Italian word and its translation from standard
// input until "*", then answers each word looked up until "*" again.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Separatore = "---------------------";
constexpr std::string_view TitoloCarica = "Carica il dizionario";
constexpr std::string_view TitoloRicerca = "Ricerca nel dizionario";
constexpr std::string_view RichiestaParola = "Parola italiana (* = fine): ";
constexpr std::string_view RichiestaTraduzione = "Traduzione: ";
constexpr std::string_view RichiestaPrima = "Parola da cercare (* = fine): ";
constexpr std::string_view RichiestaAltra = "Altra parola da cercare (* = fine): ";
constexpr std::string_view Traduzione = "Traduzione: ";
constexpr std::string_view NonTrovato = "Termine non trovato";
constexpr std::string_view Fine = "*";

constexpr const char* NomeProgramma = "dizionario";
constexpr const char* ErroreLettura = "errore di lettura";
constexpr const char* ErroreScrittura = "errore di scrittura";
constexpr const char* ErroreMemoria = "memoria esaurita";

constexpr std::size_t Blocco = 1 << 16;

// The dictionary's words and their nodes live here and are released together
// at the end of the run; a replaced translation leaves its old bytes behind.
std::pmr::monotonic_buffer_resource arena;

char ingresso[Blocco];
std::size_t letto = 0;      // ingresso[letto, pieno) is input not yet taken
std::size_t pieno = 0;
bool esaurito = false;      // once standard input has ended it stays ended
std::string uscita;         // written but not yet handed to standard output

[[noreturn]] void Termina(const char* cosa, int codice)
{
	if (codice == 0)
		codice = EIO;
	std::fprintf(stderr, "%s: %s: %s\n", NomeProgramma, cosa, std::strerror(codice));
	std::exit(1);
}

void Consegna()
{
	errno = 0;
	std::cout.write(uscita.data(), static_cast<std::streamsize>(uscita.size()));
	std::cout.flush();
	if (!std::cout)
		Termina(ErroreScrittura, errno);
	uscita.clear();
}

void Scrivi(std::string_view testo)
{
	uscita.append(testo);
	if (uscita.size() >= Blocco)
		Consegna();
}

void ScriviRiga(std::string_view testo)
{
	Scrivi(testo);
	Scrivi("\n");
}

void ScriviIntestazione(std::string_view titolo)
{
	ScriviRiga(Separatore);
	ScriviRiga(titolo);
}

// Takes whatever standard input already holds without waiting; only when it
// holds nothing is the output delivered and the program allowed to wait.
bool Ricarica()
{
	if (esaurito)
		return false;
	errno = 0;
	std::streamsize n = std::cin.readsome(ingresso, Blocco);
	if (n == 0) {
		Consegna();
		if (std::cin.peek() == std::char_traits<char>::eof()) {
			if (std::cin.bad())
				Termina(ErroreLettura, errno);
			esaurito = true;
			return false;
		}
		n = std::cin.readsome(ingresso, Blocco);
		if (n == 0) {
			// A stream that cannot tell what it holds gives one byte at a time.
			ingresso[0] = static_cast<char>(std::cin.get());
			n = 1;
		}
	}
	letto = 0;
	pieno = static_cast<std::size_t>(n);
	return true;
}

bool Spazio(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// A word is a maximal run of bytes other than the six whitespace bytes; the
// whitespace that ends it stays in the input.  False when input ended first.
bool LeggiParola(std::string& parola)
{
	for (;;) {
		while (letto < pieno && Spazio(ingresso[letto]))
			++letto;
		if (letto < pieno)
			break;
		if (!Ricarica())
			return false;
	}
	parola.clear();
	for (;;) {
		const char* inizio = ingresso + letto;
		const char* termine = ingresso + pieno;
		const char* fine = std::find_if(inizio, termine, Spazio);
		parola.append(inizio, fine);
		letto += static_cast<std::size_t>(fine - inizio);
		if (letto < pieno || !Ricarica())
			return true;
	}
}

bool Chiedi(std::string_view richiesta, std::string& parola)
{
	Scrivi(richiesta);
	return LeggiParola(parola);
}

std::string_view Copia(std::string_view testo)
{
	auto* copia = static_cast<char*>(arena.allocate(testo.size(), 1));
	std::copy(testo.begin(), testo.end(), copia);
	return {copia, testo.size()};
}

} // namespace

// Keys compare byte by byte as unsigned values, which is what string_view does.
std::pmr::map<std::string_view, std::string_view, std::less<>> dizionario{&arena};

namespace {

void Memorizza(std::string_view parola, std::string_view traduzione)
{
	auto voce = dizionario.lower_bound(parola);
	if (voce != dizionario.end() && voce->first == parola)
		voce->second = Copia(traduzione);
	else
		dizionario.emplace_hint(voce, Copia(parola), Copia(traduzione));
}

void Rispondi(std::string_view parola)
{
	auto voce = dizionario.find(parola);
	if (voce == dizionario.end()) {
		ScriviRiga(NonTrovato);
		return;
	}
	Scrivi(Traduzione);
	ScriviRiga(voce->second);
}

} // namespace

// End of input acts as the end marker; a word left without its translation is
// dropped.
void CaricaDizionario()
{
	ScriviIntestazione(TitoloCarica);
	std::string parola, traduzione;
	while (Chiedi(RichiestaParola, parola) && parola != Fine &&
	       Chiedi(RichiestaTraduzione, traduzione))
		Memorizza(parola, traduzione);
}

void Trova()
{
	ScriviIntestazione(TitoloRicerca);
	std::string parola;
	std::string_view richiesta = RichiestaPrima;
	while (Chiedi(richiesta, parola) && parola != Fine) {
		Rispondi(parola);
		richiesta = RichiestaAltra;
	}
}

int main()
{
	std::ios::sync_with_stdio(false);
	std::cin.tie(nullptr);
	try {
		CaricaDizionario();
		Trova();
	} catch (const std::bad_alloc&) {
		Consegna();
		Termina(ErroreMemoria, ENOMEM);
	}
	Consegna();
	return 0;
}
