// The program log window under load: four threads write lines of 80 characters in two colours
// into a shown window; prints the lines shown per second and the longest time one write held
// its writer, beside the same lines appended straight to a bare text control (styled and
// plain). Run under an X server: tools/xvfb-run-test.sh build-test/bench/logWindowBench [lines]
#include "gui/AppConfig.h"
#include "gui/AppHelpers.h"
#include "gui/OrvexApp.h"
#include "gui/ProgramLogFrame.h"

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
	using Clock = std::chrono::steady_clock;

	double SecondsSince(Clock::time_point start)
	{
		return std::chrono::duration<double>(Clock::now() - start).count();
	}

	class BenchApp : public wxAppWithHelpers
	{
	};

	void Pump()
	{
		wxEventLoopBase* loop = wxEventLoopBase::GetActive();
		while (loop->Pending())
			loop->Dispatch();
		wxTheApp->ProcessPendingEvents();
		loop->ProcessIdle();
	}

	wxString Line(int writer, int index)
	{
		wxString text = wxString::Format(L"writer %d line %7d ", writer, index);
		text.Pad(80 - text.length(), L'.');
		return text + L"\n";
	}

	// The same lines straight into a text control on the GUI thread, in batches of 64, trimmed
	// as the window trims.
	double BareLinesPerSecond(int lines, bool styled)
	{
		auto* frame = new wxFrame(nullptr, wxID_ANY, L"bare", wxDefaultPosition, wxSize(680, 560));
		auto* text = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
			wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
		frame->Show();
		Pump();
		const wxTextAttr colours[2] = {wxTextAttr(wxColour(0, 128, 0)), wxTextAttr(wxColour(128, 0, 0))};
		const auto start = Clock::now();
		for (int done = 0; done < lines; done += 64)
		{
			if (text->GetLastPosition() > 0x80000 - 64 * 81)
				text->Clear();
			for (int i = done; i < std::min(lines, done + 64); ++i)
			{
				if (styled)
					text->SetDefaultStyle(colours[i & 1]);
				text->AppendText(Line(i & 3, i));
			}
			Pump();
		}
		const double seconds = SecondsSince(start);
		frame->Destroy();
		Pump();
		return lines / seconds;
	}
}

int main(int argc, char** argv)
{
	const int lines = argc > 1 ? std::max(4, std::atoi(argv[1])) : 100000;
	wxApp::SetInstance(new BenchApp);
	int wxArgc = 1; // the line count is ours, not the library's
	if (!wxEntryStart(wxArgc, argv))
	{
		std::fprintf(stderr, "logWindowBench: the GUI library did not start (no display?)\n");
		return 1;
	}
	delete wxLog::SetActiveTarget(new wxLogStderr);
	wxImage::AddHandler(new wxPNGHandler);
	{
		wxEventLoop loop;
		wxEventLoopActivator active(&loop);
		wxTheApp->CallOnInit();

		const double styled = BareLinesPerSecond(lines, true);
		const double plain = BareLinesPerSecond(lines, false);

		AppSettingsProgramLog options;
		auto* frame = new ProgramLogFrame(nullptr, L"ORVEX Program Log", options);
		RegisterProgramLogWindow(frame);
		Pump();

		constexpr int writers = 4;
		std::atomic<int> finished{0};
		std::atomic<long long> longestHoldUs{0};
		std::vector<std::thread> threads;
		const auto start = Clock::now();
		for (int w = 0; w < writers; ++w)
			threads.emplace_back([&, w] {
				for (int i = w; i < lines; i += writers)
				{
					const wxString text = Line(w, i);
					const auto before = Clock::now();
					frame->Write(i & 1 ? 1 : 2, text);
					const long long held =
						std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count();
					long long seen = longestHoldUs.load();
					while (held > seen && !longestHoldUs.compare_exchange_weak(seen, held))
					{
					}
				}
				++finished;
			});
		while (finished.load() < writers)
		{
			Pump();
			wxEventLoopBase::GetActive()->DispatchTimeout(1);
		}
		for (std::thread& thread : threads)
			thread.join();
		frame->OnFlushRequest(false);
		const double window = lines / SecondsSince(start);

		std::printf("log window: %.0f lines/s (%.0f%% of the bare styled control), longest writer hold %.1f ms\n",
			window, 100.0 * window / styled, longestHoldUs.load() / 1000.0);
		std::printf("bare text control: %.0f styled lines/s, %.0f plain lines/s (%d lines of 80 characters)\n", styled,
			plain, lines);
		frame->Destroy();
		Pump();
		wxTheApp->OnExit();
	}
	wxEntryCleanup();
	return 0;
}
