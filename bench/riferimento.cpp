// The same dialogue written the textbook way: tied streams, std::endl after
// every line, one heap string per word.  The benchmark's yardstick.

#include <iostream>
#include <map>
#include <string>

// Fills one global map from standard input, then answers lookups from it; loading comes first
// because the lookup loop never adds entries.
std::map<std::string, std::string> dizionario;

void CaricaDizionario()
{
	std::string parola, traduzione;
	std::cout << "---------------------" << std::endl;
	std::cout << "Carica il dizionario" << std::endl;
	std::cout << "Parola italiana (* = fine): ";
	while (std::cin >> parola && parola != "*") {
		std::cout << "Traduzione: ";
		if (!(std::cin >> traduzione))
			break;
		// A repeated word overwrites its entry, so the last translation wins.
		dizionario[parola] = traduzione;
		std::cout << "Parola italiana (* = fine): ";
	}
}

void Trova()
{
	std::string parola;
	std::cout << "---------------------" << std::endl;
	std::cout << "Ricerca nel dizionario" << std::endl;
	std::cout << "Parola da cercare (* = fine): ";
	while (std::cin >> parola && parola != "*") {
		// Unlike operator[], find adds no empty entry on a miss.
		auto voce = dizionario.find(parola);
		if (voce != dizionario.end())
			std::cout << "Traduzione: " << voce->second << std::endl;
		else
			std::cout << "Termine non trovato" << std::endl;
		std::cout << "Altra parola da cercare (* = fine): ";
	}
}

int main()
{
	CaricaDizionario();
	// If input ended during loading, cin stays failed: this prints its heading and first prompt,
	// then returns.
	Trova();
	return 0;
}
