// Program entry. Prints the console banner and the version until the application object exists.
#include <cstdio>

int main()
{
	std::printf("Orvex %s\n", ORVEX_VERSION);
	return 0;
}
