// Message boxes: the button row and its focus, the dialog's minimum widths, popups issued by
// worker threads and answered on the GUI thread, errors of the popup code coming back to the
// issuer, the helpers' answers, the program without an application, and the card
// component's alerts arriving as popups.
#include "GuiHarness.h"

#include "gui/MessageBoxes.h"

#include "CardComponent.h"
#include "ConsoleCapture.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace
{
	// The x position is relative to the button's parent panel, so it orders buttons of one row but
	// says nothing about the screen.
	struct ButtonSeen
	{
		int id;
		std::string label;
		int x;
	};

	// The buttons of the dialog's button row, left to right.
	std::vector<ButtonSeen> ButtonRow(wxDialog& dialog)
	{
		// The buttons are grandchildren of the dialog: the search goes through its
		// ModalButtonPanel and takes that panel's direct children. A dialog without such a panel
		// gives an empty row.
		std::vector<ButtonSeen> row;
		for (wxWindow* child : dialog.GetChildren())
			if (dynamic_cast<ModalButtonPanel*>(child))
				for (wxWindow* item : child->GetChildren())
					if (auto* button = dynamic_cast<wxButton*>(item))
						row.push_back({button->GetId(), button->GetLabel().utf8_string(), button->GetPosition().x});
		// GetChildren lists windows in the order they were added, which need not be how the sizer
		// places them, so the visible order is taken from x.
		std::sort(row.begin(), row.end(), [](const ButtonSeen& a, const ButtonSeen& b) { return a.x < b.x; });
		return row;
	}

	std::vector<int> Ids(const std::vector<ButtonSeen>& row)
	{
		std::vector<int> ids;
		for (const ButtonSeen& button : row)
			ids.push_back(button.id);
		return ids;
	}

	// A popup whose dialog code fails.
	class FailingMessageBox : public rvMessageBoxEvent
	{
	public:
		FailingMessageBox() : rvMessageBoxEvent(L"Failing", L"never shown", MessageBoxButtons().OK()) {}
		// wxWidgets queues a posted event as the copy that Clone makes. The copy must be of this
		// class, or the DoShowDialog override below would be lost on the way.
		wxEvent* Clone() const override { return new FailingMessageBox(*this); }
		int DoShowDialog() override { throw Exception::AccessDenied(L"/no/such/popup"); }
	};

	// Answers without showing anything, counting how often the GUI thread was asked.
	class CountingMessageBox : public BaseMessageBoxEvent
	{
	public:
		explicit CountingMessageBox(CrossThreadWaitState* state = nullptr) : BaseMessageBoxEvent(L"", state) {}
		wxEvent* Clone() const override { return new CountingMessageBox(*this); }
		// wxID_RETRY is neither zero nor the wxID_CANCEL that other tests get when no dialog can
		// be shown, so receiving it proves that this method ran.
		int DoShowDialog() override { return wxID_RETRY; }
	};
}

TEST(MessageBoxTest, TheButtonRowKeepsItsOrderLabelsAndFocus)
{
	struct Case
	{
		const char* name;
		MessageBoxButtons buttons;
		// Expected ids from left to right. The last one is also the button that gets pressed and
		// hence the expected answer.
		std::vector<int> order;
		int focus;
	};
	// The order of the builder calls must not matter. "custom first" asks for Cancel, Ignore,
	// Reset, OK and then the custom button, yet expects the custom one (id 4998) first and Cancel
	// last. The focus is checked apart from the order: Yes/No expects it on No, the second button.
	const Case cases[] = {
		{"OK and Cancel", MessageBoxButtons().OKCancel(), {wxID_OK, wxID_CANCEL}, wxID_OK},
		{"Yes and No", MessageBoxButtons().YesNo(), {wxID_YES, wxID_NO}, wxID_NO},
		{"to all", MessageBoxButtons().YesNo().AllowToAll(), {wxID_YES, wxID_YESTOALL, wxID_NO, wxID_NOTOALL}, wxID_NO},
		{"custom first", MessageBoxButtons().Cancel().Ignore().Reset().OK().Custom(L"Create"),
			{4998, wxID_OK, wxID_RESET, wxID_IGNORE, wxID_CANCEL}, wxID_OK},
		{"close before retry", MessageBoxButtons().Retry().Close().Abort(), {wxID_ABORT, wxID_RETRY, wxID_CLOSE}, wxID_CLOSE},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<ButtonSeen> row;
		wxWindow* focused = nullptr;
		// Starts as true so that the check below fails if the inspector never gets to take a
		// picture.
		bool blank = true;
		ModalInspector inspector([&](wxDialog& dialog) {
			row = ButtonRow(dialog);
			focused = wxWindow::FindFocus();
			const wxImage shot = CaptureWindow(dialog);
			std::string name = std::string("MessageBox_") + c.name;
			// The case name becomes part of the screenshot's name, so "to all" is saved as
			// MessageBox_to_all.
			std::replace(name.begin(), name.end(), ' ', '_');
			SaveScreenshot(shot, name);
			blank = IsBlank(shot);
			return c.order.back();
		});
		// The last button answers, through a real click.
		EXPECT_EQ(ShowMessageDialog(L"Buttons", L"Which one?", c.buttons), c.order.back());
		EXPECT_EQ(inspector.Count(), 1);
		EXPECT_EQ(Ids(row), c.order);
		ASSERT_NE(focused, nullptr);
		EXPECT_EQ(focused->GetId(), c.focus);
		EXPECT_FALSE(blank);
		// Only these three labels are compared, and only "custom first" has such buttons. Ids
		// missing from the map are passed over.
		const std::map<int, std::string> labels = {{4998, "Create"}, {wxID_RESET, "Reset"}, {wxID_IGNORE, "Ignore"}};
		for (const ButtonSeen& button : row)
		{
			const auto label = labels.find(button.id);
			if (label != labels.end())
			{
				EXPECT_EQ(button.label, label->second);
			}
		}
	}
}

TEST(MessageBoxTest, LongTextsWidenTheDialogAndAGivenMinimumWidthIsKept)
{
	struct Case
	{
		size_t length;
		int width;
	};
	// The two lengths sit on either side of the step: 256 characters still give 460, one more
	// gives 525.
	for (const Case& c : {Case{256, 460}, Case{257, 525}})
	{
		SCOPED_TRACE(c.length);
		int width = 0;
		ModalInspector inspector([&](wxDialog& dialog) {
			width = dialog.GetMinWidth();
			return wxID_OK;
		});
		EXPECT_EQ(ShowMessageDialog(L"Width", wxString(c.length, L'x'), MessageBoxButtons().OK()), wxID_OK);
		EXPECT_EQ(width, c.width);
	}

	// A body built by the caller: its own minimum stays, and none at all becomes 400.
	for (int given : {300, -1})
	{
		SCOPED_TRACE(given);
		int width = 0;
		ModalInspector inspector([&](wxDialog& dialog) {
			width = dialog.GetMinWidth();
			return wxID_CANCEL;
		});
		// RunConfirmationDialog takes the dialog by reference and leaves it alive, so the caller
		// has to Destroy it afterwards. The width is read while the dialog is being run.
		wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, L"Own body", DialogStyleOptions().MinWidth(given));
		dialog->GetSizer()->Add(dialog->AddHeading(L"Body"));
		EXPECT_EQ(RunConfirmationDialog(MessageBoxButtons().OKCancel(), *dialog), wxID_CANCEL);
		dialog->Destroy();
		EXPECT_EQ(width, given > 0 ? given : 400);
	}
}

TEST(MessageBoxTest, PopupsFromSeveralWorkersEachGetTheirOwnAnswer)
{
	// Four different answers keyed by title, so a reply handed to the wrong worker shows up as a
	// mismatch.
	const std::map<std::string, int> answers = {
		{"Worker 0", wxID_OK}, {"Worker 1", wxID_CANCEL}, {"Worker 2", wxID_YES}, {"Worker 3", wxID_NO}};
	std::map<std::string, std::string> texts;
	ModalInspector inspector([&](wxDialog& dialog) {
		const std::string title = dialog.GetTitle().utf8_string();
		for (wxWindow* child : dialog.GetChildren())
			if (dynamic_cast<WrappedLabel*>(child))
				texts[title] = child->GetLabel().utf8_string();
		return answers.at(title);
	});

	Watchdog watchdog(60, "popups from workers");
	std::atomic<int> finished{0};
	int results[4] = {};
	std::vector<std::thread> workers;
	for (int i = 0; i < 4; ++i)
		workers.emplace_back([&, i] {
			// Each worker writes only its own slot, so the array needs no lock. The counter goes
			// up after the write, and the slots are read after the joins.
			results[i] = IssueMessageBox(wxString::Format(L"Worker %d", i), wxString::Format(L"Asked by worker %d", i),
				MessageBoxButtons().OKCancel().YesNo());
			++finished;
		});
	// The workers block in IssueMessageBox until the GUI thread answers. This thread must
	// therefore pump events before joining; joining first would leave both sides waiting.
	EXPECT_TRUE(PumpUntil([&] { return finished == 4; }, 30000));
	for (std::thread& worker : workers)
		worker.join();
	for (int i = 0; i < 4; ++i)
	{
		const std::string title = "Worker " + std::to_string(i);
		EXPECT_EQ(results[i], answers.at(title)) << title;
		EXPECT_EQ(texts[title], "Asked by worker " + std::to_string(i));
	}
	EXPECT_EQ(inspector.Count(), 4);
}

TEST(MessageBoxTest, AnErrorOfThePopupCodeIsRethrownInTheIssuer)
{
	Watchdog watchdog(30, "failing popup");
	std::atomic<bool> done{false};
	std::string caught;
	// An exception leaving a thread function would end the whole program, so both handlers sit
	// inside it and done is set on either path. If Issue returned normally, caught would stay
	// empty and the search for the path would fail.
	std::thread worker([&] {
		try
		{
			FailingMessageBox popup;
			popup.Issue();
		}
		catch (const Exception::AccessDenied& ex)
		{
			caught = ex.FormatDiagnostic().utf8_string();
		}
		catch (...)
		{
			caught = "another class";
		}
		done = true;
	});
	EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 20000));
	worker.join();
	EXPECT_NE(caught.find("/no/such/popup"), std::string::npos) << caught;

	// On the GUI thread itself the same.
	FailingMessageBox direct;
	EXPECT_THROW(direct.Issue(), Exception::AccessDenied);
	// The error belongs to the issuer alone: neither the worker's popup nor the direct one may
	// leave it with the application's handler as well.
	EXPECT_TRUE(TestApp().TakeHandlerErrors().empty());
}

TEST(MessageBoxTest, TheHelpersAnswerByThePressedButtonOnEveryThread)
{
	struct Case
	{
		const char* name;
		// Both helpers take the caption first and the text second, which lets one table drive
		// them.
		bool (*ask)(const wxString&, const wxString&);
		int press;
		bool expected;
	};
	const Case cases[] = {
		{"OK of OK/Cancel", MsgOkCancel, wxID_OK, true},
		{"Cancel of OK/Cancel", MsgOkCancel, wxID_CANCEL, false},
		{"Yes of Yes/No", MsgYesNo, wxID_YES, true},
		{"No of Yes/No", MsgYesNo, wxID_NO, false},
	};
	for (bool onWorker : {false, true})
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.name) + (onWorker ? " on a worker" : " on the GUI thread"));
			std::string title;
			ModalInspector inspector([&](wxDialog& dialog) {
				title = dialog.GetTitle().utf8_string();
				return c.press;
			});
			// Starts as the opposite of the expected answer, so a helper that never delivers one
			// cannot pass by luck.
			bool answer = !c.expected;
			if (onWorker)
			{
				Watchdog watchdog(30, c.name);
				std::atomic<bool> done{false};
				std::thread worker([&] {
					answer = c.ask(L"Caption", L"Text");
					done = true;
				});
				EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 20000));
				worker.join();
			}
			else
				answer = c.ask(L"Caption", L"Text");
			EXPECT_EQ(answer, c.expected);
			EXPECT_EQ(title, "Caption") << "the caption comes first";
		}

	// The alert has only OK, and still says false.
	ModalAnswerer answerer({wxID_OK});
	// Here the text comes first and the caption second, the reverse of MsgOkCancel and MsgYesNo.
	EXPECT_FALSE(MsgAlert(L"The text", L"The caption"));
	ASSERT_EQ(answerer.Dialogs().size(), 1u);
	EXPECT_EQ(answerer.Dialogs()[0].title, "The caption");
	EXPECT_EQ(answerer.Dialogs()[0].text, "The text");
}

TEST(MessageBoxTest, TheMessageDialogOffTheGuiThreadAnswersCancelWithoutAWindow)
{
	ModalAnswerer answerer({wxID_OK});
	Watchdog watchdog(30, "dialog off the GUI thread");
	int result = 0;
	std::thread worker([&] { result = ShowMessageDialog(L"Nope", L"Not from here", MessageBoxButtons().OK()); });
	// Nothing pumps events before this join, so the call has to return by itself; waiting for the
	// GUI thread would hang here.
	worker.join();
	// Gives a dialog that was queued by mistake time to appear. The answerer would then record it
	// and the last check would fail.
	PumpFor(100);
	EXPECT_EQ(result, wxID_CANCEL);
	EXPECT_TRUE(answerer.Dialogs().empty());
}

TEST(MessageBoxTest, WithoutAnApplicationThePopupGoesToTheConsoleAndAnswersCancel)
{
	ConsoleCapture console;
	wxAppConsole* app = wxApp::GetInstance();
	// The application pointer is cleared only around the two calls and put back before the checks,
	// since later tests need it.
	wxApp::SetInstance(nullptr);
	const int result = IssueMessageBox(L"Lonely caption", L"Nobody to ask", MessageBoxButtons().OKCancel());
	const bool alert = MsgAlert(L"Alert text", L"Alert caption");
	wxApp::SetInstance(app);
	EXPECT_EQ(result, wxID_CANCEL);
	EXPECT_FALSE(alert);
	EXPECT_TRUE(console.Contains("Lonely caption: Nobody to ask"));
	EXPECT_TRUE(console.Contains("Alert caption: Alert text"));
}

TEST(MessageBoxTest, OnlyTheGuardedRunReleasesTheWaiter)
{
	// The issuer may return (and its wait state vanish) as soon as it is released, so the
	// dialog's own step must not release it before the guarded run signals.
	CrossThreadWaitState waitState;
	CountingMessageBox popup(&waitState);
	// Invoke stores the return code in the wait state but does not signal it; RunGuarded does
	// that. Both are called directly here, without Issue, so the state can be examined between the
	// two steps.
	popup.Invoke();
	EXPECT_EQ(waitState.returnCode, wxID_RETRY);
	EXPECT_FALSE(waitState.IsSignalled());
	popup.RunGuarded();
	EXPECT_TRUE(waitState.IsSignalled());
	// Wait comes after the signal on purpose: no other thread would release this one.
	EXPECT_EQ(waitState.Wait(), wxID_RETRY);

	// And many quick popups from a worker each come back with their answer.
	Watchdog watchdog(60, "quick popups");
	std::atomic<int> answered{0};
	std::thread worker([&] {
		for (int i = 0; i < 200; ++i)
		{
			// The popup is destroyed right after Issue returns, 200 times over, which gives a
			// release that comes too early many chances to show.
			CountingMessageBox quick;
			if (quick.Issue() == wxID_RETRY)
				++answered;
		}
	});
	// Only correct answers are counted, so a single wrong one keeps the count below 200 and the
	// pump runs into its time limit.
	EXPECT_TRUE(PumpUntil([&] { return answered == 200; }, 30000));
	worker.join();
	EXPECT_EQ(answered, 200);
}

TEST(MessageBoxTest, TheCardComponentsAlertsFromTheCoreThreadArriveAsPopups)
{
	TempDir dir;
	CardComponent cards(dir);
	WriteBytesFile(cards.CardPath(0), RandomBytes(8650752, 5));
	// The file exists, but its length query reports -1 for this one name, which makes opening the
	// card fail. Other paths still get their real length.
	mcdQueryFileLength = [](const wxString& path) -> s64 { return path.EndsWith(L"Mcd001.ps2") ? -1 : McdFileLength(path); };
	ModalAnswerer answerer({wxID_OK});

	Watchdog watchdog(60, "card alert");
	std::atomic<bool> opened{false};
	std::thread core([&] {
		// Open raises the alert on this thread and comes back once it has been answered, so the
		// GUI thread has to pump meanwhile.
		cards.Open();
		opened = true;
	});
	EXPECT_TRUE(PumpUntil([&] { return opened.load(); }, 30000));
	core.join();
	// Closed only after the join, so the two threads never use the component at the same time.
	cards.Close();
	ASSERT_EQ(answerer.Dialogs().size(), 1u);
	EXPECT_EQ(answerer.Dialogs()[0].title, "ORVEX Message");
	EXPECT_NE(answerer.Dialogs()[0].text.find("Access denied to memory card file: \n\n" + cards.CardPath(0)), std::string::npos);
	EXPECT_NE(answerer.Dialogs()[0].text.find("The memory card in slot 0 has been automatically disabled."), std::string::npos);
}
