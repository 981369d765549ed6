// Load and Save of envelope files through a DAW's file browser, which answers later:
// the button opens the browser, the user's choice sets "File Name" and presses the
// button again with the dialog answering that path.
#include <fstream>

#include "formats/editor_host/deferred_dialogs.h"
#include "ui_fixture.h"

namespace daw_ui_test {
namespace {

using platform::FileDialogKind;
using velmora::kPinFileName;
using velmora::kPinLoad;
using velmora::kPinNodes;
using velmora::kPinSave;

constexpr char kNodes[] = "(0.0,0.0)(0.5,10.0)(2.0,6.0)(4.0,6.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(9.0,0.0)(10.0,0.0)";

std::uintmax_t sizeOf(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

TEST_F(EditorUi, SaveOpensTheBrowserThenWritesTheChosenFile)
{
    start();
    apply({"nodes", kNodes});
    daw.clear();
    host->pressButton(kPinSave);
    ASSERT_EQ(daw.browsers.size(), 1u);
    EXPECT_EQ(daw.browsers[0].kind, FileDialogKind::Save);
    // The dialog proposes the file name in the folder names resolve in.
    EXPECT_EQ(daw.browsers[0].proposed, (folder / "Envelope001.tr8").string());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(daw.states.empty());

    const std::filesystem::path chosen = folder / "shape.tr8";
    host->fileChosen(chosen.c_str());
    EXPECT_EQ(sizeOf(chosen), 148u);
    EXPECT_EQ(text(kPinFileName), "shape.tr8");
    EXPECT_EQ(daw.statesOf(keyOf(kPinFileName)), std::vector<std::string>{"shape.tr8"});
    EXPECT_TRUE(daw.messages.empty());
    EXPECT_EQ(daw.browsers.size(), 1u);
}

TEST_F(EditorUi, FileSavedIsLoadedIntoAnotherEditor)
{
    start();
    apply({"nodes", kNodes});
    apply({"Sustain Seg", "2"});
    apply({"End Seg", "4"});
    const std::string saved_nodes = text(kPinNodes);
    host->pressButton(kPinSave);
    const std::filesystem::path file = folder / "round trip.tr8";
    host->fileChosen(file.c_str());
    ASSERT_EQ(sizeOf(file), 148u);

    start();  // a new editor, as a new instance of the plug-in
    daw.clear();
    ASSERT_NE(nodeValues(text(kPinNodes)), nodeValues(saved_nodes));
    host->pressButton(kPinLoad);
    ASSERT_EQ(daw.browsers.size(), 1u);
    EXPECT_EQ(daw.browsers[0].kind, FileDialogKind::Open);
    EXPECT_TRUE(daw.statesOf(keyOf(kPinNodes)).empty());
    host->fileChosen(file.c_str());
    EXPECT_EQ(nodeValues(text(kPinNodes)), nodeValues(saved_nodes));
    ASSERT_FALSE(daw.statesOf(keyOf(kPinNodes)).empty());
    EXPECT_EQ(daw.statesOf(keyOf(kPinNodes)).back(), text(kPinNodes));
    EXPECT_EQ(daw.parametersOf(static_cast<uint32_t>(parameterOf(velmora::kPinSustainSeg))).back(), 2.0f);
    EXPECT_EQ(daw.parametersOf(static_cast<uint32_t>(parameterOf(velmora::kPinEndSeg))).back(), 4.0f);
    EXPECT_EQ(text(kPinFileName), "round trip.tr8");
}

TEST_F(EditorUi, CancelledBrowserChangesNothingAndTheButtonWorksAgain)
{
    start();
    daw.clear();
    host->pressButton(kPinSave);
    host->fileChosen(nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(daw.states.empty());
    host->pressButton(kPinSave);
    host->fileChosen("");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(daw.browsers.size(), 2u);
}

TEST_F(EditorUi, ChoiceAnswersTheLastButtonPressed)
{
    start();
    apply({"nodes", kNodes});
    host->pressButton(kPinSave);
    const std::filesystem::path file = folder / "kept.tr8";
    host->fileChosen(file.c_str());
    ASSERT_EQ(sizeOf(file), 148u);
    apply({"nodes", "(0.0,0.0)(1.0,10.0)(2.0,0.0)(3.0,0.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)"});
    daw.clear();
    // Save, then Load before the browser answered: the Load's browser replaces the Save's.
    host->pressButton(kPinSave);
    host->pressButton(kPinLoad);
    ASSERT_EQ(daw.browsers.size(), 2u);
    EXPECT_EQ(daw.browsers[1].kind, FileDialogKind::Open);
    host->fileChosen(file.c_str());
    EXPECT_EQ(nodeValues(text(kPinNodes)), nodeValues(kNodes));
    EXPECT_EQ(sizeOf(file), 148u);
}

TEST_F(EditorUi, FailedSaveShowsItsMessageAndOpensTheBrowserAgain)
{
    start();
    daw.clear();
    host->pressButton(kPinSave);
    const std::filesystem::path unwritable = folder / "no such folder" / "x.tr8";
    host->fileChosen(unwritable.c_str());
    ASSERT_EQ(daw.messages.size(), 1u);
    EXPECT_EQ(daw.messages[0].rfind("Error: File not saved: ", 0), 0u) << daw.messages[0];
    // As the save dialog comes back after the message: the browser again, and no file.
    ASSERT_EQ(daw.browsers.size(), 2u);
    EXPECT_EQ(daw.browsers[1].kind, FileDialogKind::Save);
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    const std::filesystem::path chosen = folder / "second try.tr8";
    host->fileChosen(chosen.c_str());
    EXPECT_EQ(sizeOf(chosen), 148u);
    EXPECT_EQ(daw.messages.size(), 1u);
}

TEST_F(EditorUi, BrowserThatCannotOpenLeavesTheEditorAsItWas)
{
    start();
    daw.browser_opens = false;
    daw.clear();
    host->pressButton(kPinLoad);
    host->pressButton(kPinLoad);
    // Each press tries again, as none is open; an answer nobody asked for is dropped.
    EXPECT_EQ(daw.browsers.size(), 2u);
    host->fileChosen((folder / "stray.tr8").c_str());
    EXPECT_TRUE(daw.states.empty());
    EXPECT_EQ(text(kPinFileName), "Envelope001.tr8");
}

TEST_F(EditorUi, SaveWithoutBrowserWritesTheProposedFileAndNeverOverwritesOne)
{
    start();
    daw.browser_opens = false;
    daw.clear();
    host->pressButton(kPinSave);
    const std::filesystem::path proposed = folder / "Envelope001.tr8";
    EXPECT_EQ(sizeOf(proposed), 148u);
    EXPECT_TRUE(daw.messages.empty());

    // The user's own file under that name stays as it is; the user is told why.
    { std::ofstream(proposed, std::ios::binary | std::ios::trunc) << "the user's file"; }
    host->pressButton(kPinSave);
    EXPECT_EQ(sizeOf(proposed), std::string("the user's file").size());
    ASSERT_EQ(daw.messages.size(), 1u);
    EXPECT_NE(daw.messages[0].find("exists"), std::string::npos) << daw.messages[0];

    // Another name, given as the host's state, saves beside it.
    apply({"File Name", "other.tr8"});
    host->pressButton(kPinSave);
    EXPECT_EQ(sizeOf(folder / "other.tr8"), 148u);
}

TEST_F(EditorUi, SaveWithoutBrowserWhoseWriteFailsEnds)
{
    start();
    daw.browser_opens = false;
    apply({"File Name", "no such folder/x.tr8"});
    daw.clear();
    // The editor asks again after its error; the second ask of the press is cancelled.
    host->pressButton(kPinSave);
    EXPECT_EQ(daw.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "no such folder"));
}

TEST_F(EditorUi, LoadOfAFileThatIsNotThereKeepsTheEnvelope)
{
    start();
    apply({"nodes", kNodes});
    daw.clear();
    host->pressButton(kPinLoad);
    host->fileChosen((folder / "missing.tr8").c_str());
    EXPECT_EQ(text(kPinNodes), kNodes);
    EXPECT_TRUE(daw.statesOf(keyOf(kPinNodes)).empty());
}

TEST(DeferredDialogs, AnswerServesOneDialogOfItsKind)
{
    std::vector<FileDialogKind> opened;
    daw_ui::DeferredDialogs dialogs(
        [&](FileDialogKind kind, std::string_view) {
            opened.push_back(kind);
            return true;
        },
        [](std::string_view, std::string_view) {});
    platform::FileDialogShown save;
    save.kind = FileDialogKind::Save;
    platform::FileDialogShown open;
    open.kind = FileDialogKind::Open;

    dialogs.answerNext(FileDialogKind::Save, "/a/b/c.tr8");
    const auto answer = dialogs.fileDialog(save);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, "/a/b/c.tr8");
    EXPECT_EQ(answer->title, "c.tr8");
    EXPECT_TRUE(opened.empty());
    // Asked again: the answer is spent, the browser opens, and the dialog is cancelled.
    EXPECT_FALSE(dialogs.fileDialog(save));
    EXPECT_EQ(opened, std::vector<FileDialogKind>{FileDialogKind::Save});
    EXPECT_EQ(dialogs.browserClosed(), FileDialogKind::Save);
    EXPECT_FALSE(dialogs.browserClosed());
    // An answer for another kind serves no dialog.
    dialogs.answerNext(FileDialogKind::Save, "/x.tr8");
    EXPECT_FALSE(dialogs.fileDialog(open));
    EXPECT_FALSE(dialogs.fileDialog(save));
}

TEST(DeferredDialogs, PathParts)
{
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {{"/a/b.tr8", "b.tr8", "/a"}, {"/b.tr8", "b.tr8", "/"}, {"b.tr8", "b.tr8", ""}, {"/a/", "", "/a"}};
    for (const auto& c : cases) {
        EXPECT_EQ(daw_ui::fileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(daw_ui::folderOf(c.path), c.folder) << c.path;
    }
}

}  // namespace
}  // namespace daw_ui_test
