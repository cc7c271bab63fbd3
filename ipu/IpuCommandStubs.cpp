// Stand-ins for the IPU command processor until it exists; delete with it. The command start
// only records its word; ipuRunCommand counts its calls and runs what a test put in place.
#include "IpuCommand.h"
#include "IpuCommandStubs.h"

u32 ipuCommandStartCalls = 0;
u32 ipuCommandLastWord = 0;
u32 ipuRunCommandCalls = 0;
void (*ipuRunCommandAction)() = nullptr;

void ipuCommandStart(u32 word)
{
	ipuCommandStartCalls++;
	ipuCommandLastWord = word;
}

void ipuRunCommand()
{
	ipuRunCommandCalls++;
	if (ipuRunCommandAction)
		ipuRunCommandAction();
}
