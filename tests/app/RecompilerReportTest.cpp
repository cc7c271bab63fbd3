// The report of recompilers that failed to allocate: its lines in their order, and what it
// changes in the recompiler settings; once from failures put into a real pack, once from a
// superVU that really finds no low memory, through start-up's dialog.
#include "AppTestSupport.h"

#include "MachineMemory.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "System/SysCpuProviders.h"
#include "Utilities/HostMemoryMap.h"
#include "emitter/HostCpu.h"
#include "x86/superVU/SuperVu.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace
{
	enum Failing { Ee = 1, Iop = 2, Mvu0 = 4, Mvu1 = 8, Svu0 = 16, Svu1 = 32 };

	u32 Word(std::initializer_list<int> bits)
	{
		u32 word = 0;
		for (int bit : bits)
			word |= 1u << bit;
		return word;
	}

	Exception::BaseException* Failure(const char* text)
	{
		auto* error = new Exception::RuntimeError;
		error->diagnosticMsg = wxString::FromUTF8(text);
		return error;
	}

	// Makes the chosen holders look as a failed allocation leaves them, and puts them back.
	class FailedProviders
	{
	public:
		FailedProviders(SysCpuProviderPack& pack, int failing) : pack(pack)
		{
			VuCpuProviderSet& vu = *pack.vuProviders;
			if (failing & Ee)
				pack.eeRecError.reset(Failure("ee: no room"));
			if (failing & Iop)
				pack.iopRecError.reset(Failure("iop: no room"));
			const std::pair<int, CpuProviderHolder*> holders[] = {
				{Mvu0, &vu.microVu0}, {Mvu1, &vu.microVu1}, {Svu0, &vu.superVu0}, {Svu1, &vu.superVu1}};
			for (const auto& entry : holders)
				if (failing & entry.first)
				{
					taken.emplace_back(entry.second, std::move(entry.second->provider));
					entry.second->allocError.reset(Failure(entry.first == Mvu0 ? "mvu0: no room"
							: entry.first == Mvu1                              ? "mvu1: no room"
							: entry.first == Svu0                              ? "svu0: no room"
																			   : "svu1: no room"));
				}
		}
		~FailedProviders()
		{
			pack.eeRecError.reset();
			pack.iopRecError.reset();
			for (auto& entry : taken)
			{
				entry.first->provider = std::move(entry.second);
				entry.first->allocError.reset();
			}
		}

	private:
		SysCpuProviderPack& pack;
		std::vector<std::pair<CpuProviderHolder*, std::unique_ptr<VuCpuProvider>>> taken;
	};
}

TEST(RecompilerReportTest, FailedRecompilersAreListedInOrderAndSwitchedOff)
{
	hostCpu.Identify();
	MachineMemory::Reset();
	SysCpuProviderPack pack;
	struct Case
	{
		const char* name;
		int failing;
		u32 word;
		const char* text;
		u32 expectedWord;
	};
	const u32 vu1Micro = Word({Rec_EnableVU1, Rec_UseMicroVU1});
	const u32 vu0Super = Word({Rec_EnableVU0});
	const Case cases[] = {
		{"microVU1 fails, superVU1 takes over", Mvu1, vu1Micro, "* microVU1\n\tmvu1: no room\n\n", Word({Rec_EnableVU1})},
		{"both VU1 recompilers fail", Mvu1 | Svu1, vu1Micro,
			"* microVU1\n\tmvu1: no room\n\n* SuperVU1\n\tsvu1: no room\n\n", 0},
		{"superVU0 fails, microVU0 takes over", Svu0, vu0Super, "* SuperVU0\n\tsvu0: no room\n\n",
			Word({Rec_EnableVU0, Rec_UseMicroVU0})},
		{"microVU0 and superVU0 fail", Mvu0 | Svu0, Word({Rec_EnableVU0, Rec_UseMicroVU0}),
			"* microVU0\n\tmvu0: no room\n\n* SuperVU0\n\tsvu0: no room\n\n", 0},
		{"EE and IOP fail", Ee | Iop, Word({Rec_EnableEE, Rec_EnableIOP, Rec_EnableVU0, Rec_UseMicroVU0}),
			"* R5900 (EE)\n\tee: no room\n\n* R3000A (IOP)\n\tiop: no room\n\n", Word({Rec_EnableVU0, Rec_UseMicroVU0})},
		{"every one fails", Ee | Iop | Mvu0 | Mvu1 | Svu0 | Svu1, 0x3F,
			"* R5900 (EE)\n\tee: no room\n\n* R3000A (IOP)\n\tiop: no room\n\n* microVU0\n\tmvu0: no room\n\n"
			"* microVU1\n\tmvu1: no room\n\n* SuperVU0\n\tsvu0: no room\n\n* SuperVU1\n\tsvu1: no room\n\n",
			0},
		// Nothing the settings use failed: no report, no change.
		{"superVU1 fails while microVU1 is used", Svu1, vu1Micro, "", vu1Micro},
		{"microVU0 fails while VU0 is interpreted", Mvu0, Word({Rec_UseMicroVU0}), "", Word({Rec_UseMicroVU0})},
		{"EE fails while interpreted", Ee, Word({Rec_EnableIOP}), "", Word({Rec_EnableIOP})},
	};
	for (const Case& test : cases)
	{
		FailedProviders failed(pack, test.failing);
		RecompilerConfig rec;
		rec.bits = test.word;
		EXPECT_EQ(test.text, RecompilerFailureReport(pack, rec).utf8_string()) << test.name;
		EXPECT_EQ(test.expectedWord, rec.bits) << test.name;
	}
}

TEST_F(AppTest, SuperVuWithoutLowMemoryIsReportedAtStartUp)
{
	Watchdog watchdog(90, "the recompiler report");
	SeedSettings("[EmuCore/CPU/Recompiler]\nUseMicroVU1=disabled\n");
	// Every place below 256 MB that the superVU cache tries is taken.
	void* preferred = HostMmap(reinterpret_cast<void*>(0x0F1E0000), SVU_CODE_CACHE_SIZE);
	void* second = HostMmap(reinterpret_cast<void*>(0x0C2B0000), SVU_CODE_CACHE_SIZE);
	std::string title, report;
	ModalInspector inspector([&](wxDialog& dialog) {
		title = dialog.GetTitle().utf8_string();
		if (auto* text = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(L"text")))
			report = text->GetValue().utf8_string();
		return int(wxID_OK);
	});
	ASSERT_TRUE(Start({"--nogui"}));
	EXPECT_EQ(1, inspector.Count());
	EXPECT_EQ("ORVEX Recompiler Error(s)", title);
	const std::string line = "* SuperVU1\n\tSuperVU failed to allocate virtual memory below 256MB.\n\n";
	EXPECT_NE(std::string::npos, report.find(line)) << report;
	// superVU0 is not in use (microVU0 is): it is listed all the same, as it failed.
	EXPECT_EQ(0u, report.find("* SuperVU0\n\t")) << report;
	// microVU1 exists, so VU1 goes on recompiled by it.
	const RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	EXPECT_TRUE(rec.Get(Rec_UseMicroVU1));
	EXPECT_TRUE(rec.Get(Rec_EnableVU1));
	HostMunmap(preferred, SVU_CODE_CACHE_SIZE);
	HostMunmap(second, SVU_CODE_CACHE_SIZE);
}
