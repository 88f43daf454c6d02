// What an installation puts on the desktop, checked with the desktop's own tools in a
// scratch prefix: the file layout, manual pages, shell completion, AppStream data, icons.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace testing_support;

namespace {

struct Result {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line; its output is read whole.
Result Shell(const std::string& command) {
    Result result;
    // The command runs in a subshell so that 2>&1 covers the whole line, every stage of a pipeline
    // included, not just its last command.
    FILE* pipe = ::popen(("(" + command + ") 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    // fread returns 0 at end of stream or on error, which ends the loop; appending by the count
    // read keeps a short final chunk and any NUL bytes intact.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code; a command killed by a signal maps to -1, the
    // same value as a pipe that never opened.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps the path in single quotes so the shell expands nothing inside it; each embedded quote
// becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The build installed into a fresh prefix, as a package would lay it out.
class Installed : public ::testing::Test {
protected:
    // Each test gets its own fresh install, because gtest builds a new fixture per test. A failed
    // install is recorded, but the test body still runs, so the checks on missing files fail as
    // well and show what is absent.
    Installed() {
        const Result install = Shell("cmake --install " + Quoted(VELMORA_BUILD_DIR) + " --prefix " +
                                     Quoted(prefix.path()));
        EXPECT_EQ(install.exitCode, 0) << install.output;
    }
    // Share("") yields the share folder with a trailing separator, which the tests pass as an XDG
    // data folder.
    fs::path Share(const std::string& relative) const { return prefix / "share" / relative; }

    // Members are built before the constructor body runs, so the prefix folder already exists when
    // the install targets it.
    TempDir prefix;
};

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    // Width and height sit at bytes 16–23, so anything shorter than 24 bytes, or without "PNG" at
    // bytes 1–3, gives {0, 0}, which never equals a real size pair and so fails the comparison.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    // Reads four bytes most significant first; the bytes 00 00 00 30 give 0*256³ + … + 48 = 48.
    const auto big = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    // Offsets 16 and 20 are the width and height of the first chunk, after the 8-byte signature
    // and that chunk's 4-byte length and 4-byte type.
    return {big(16), big(20)};
}

} // namespace

TEST_F(Installed, ProgramsAloneInBinAndTheRestUnderShare) {
    std::vector<std::string> inBin;
    // A directory iterator's order is unspecified, hence the sort before comparing.
    for (const auto& entry : fs::directory_iterator(prefix / "bin")) {
        inBin.push_back(entry.path().filename().string());
    }
    std::sort(inBin.begin(), inBin.end());
    // Exact equality: any extra file in bin, not just a missing one, fails the test.
    EXPECT_EQ(inBin, (std::vector<std::string>{"velmora", "velmora-cli"}));
    for (const char* file :
         {"velmora/help/index.html", "man/man1/velmora.1.gz", "man/man1/velmora-cli.1.gz",
          "bash-completion/completions/velmora-cli", "metainfo/com.durkwell.Velmora.metainfo.xml",
          "icons/hicolor/scalable/apps/velmora.svg"}) {
        EXPECT_TRUE(fs::is_regular_file(Share(file))) << file;
    }
    // The folder name claims a size, and the header must match it: the 48x48 folder must hold a
    // 48×48 image.
    for (const int size : {48, 128, 256}) {
        const std::string name = std::to_string(size);
        const fs::path icon = Share("icons/hicolor/" + name + "x" + name + "/apps/velmora.png");
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
    }
}

TEST_F(Installed, ManualPagesRenderWithoutWarningsAndDescribeEveryOption) {
    const struct {
        const char* page;
        std::vector<std::string> options; // every option the program's --help names
    } cases[] = {
        {"velmora", {"--decrypt", "--encrypt", "--help", "--unpack", "--version"}},
        {"velmora-cli",
         {"--age", "--armor", "--digits", "--extract", "--force", "--help", "--identity", "--into",
          "--password-file", "--protect", "--recipient", "--recipients-file", "--version",
          "--work-factor"}},
    };
    for (const auto& c : cases) {
        const fs::path page = Share(std::string("man/man1/") + c.page + ".1.gz");
        // man -l renders the local file rather than looking the page up; piping into cat keeps man
        // from starting a pager, and MANWIDTH fixes the line width of the rendered text.
        const Result shown =
            Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + Quoted(page) + " | cat");
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        // Any occurrence of "warning" in the output fails, the page's own text included.
        EXPECT_EQ(shown.output.find("warning"), std::string::npos) << shown.output;
        for (const char* section : {"ИМЯ", "ОБЗОР", "ОПИСАНИЕ", "ПАРАМЕТРЫ", "ПРИМЕРЫ", "ФАЙЛЫ",
                                    "КОД ВОЗВРАТА", "СМ. ТАКЖЕ"}) {
            // Each heading must stand alone on its own line, which is how rendered section
            // headings appear.
            EXPECT_NE(shown.output.find(std::string("\n") + section + "\n"), std::string::npos)
                << c.page << ": " << section;
        }
        // --help names exactly these options, and the page describes each of them.
        const Result named = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                   Quoted(prefix / "bin" / c.page) +
                                   " --help | grep -oE -- '--[a-z][a-z-]+' | LC_ALL=C sort -u");
        // The expected text is the listed options joined by newlines, so c.options must already be
        // in C-locale sorted order to match sort -u; "--recipient" sorts before
        // "--recipients-file" because it is a prefix of it.
        std::string expected;
        for (const std::string& option : c.options) {
            expected += option + "\n";
            // A substring search, so an option that is a prefix of another, such as --recipient
            // inside --recipients-file, is also found wherever only the longer one appears.
            EXPECT_NE(shown.output.find(option), std::string::npos) << c.page << " " << option;
        }
        // The display variables are unset so that --help has to work without any display. The grep
        // pattern needs at least two characters after the dashes, and every distinct match must
        // equal the table exactly.
        EXPECT_EQ(named.output, expected) << c.page;
    }
}

TEST_F(Installed, AppStreamDataValidates) {
    // --no-net keeps validation offline, so links in the data are not fetched.
    const Result checked = Shell("appstreamcli validate --no-net " +
                                 Quoted(Share("metainfo/com.durkwell.Velmora.metainfo.xml")));
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

TEST_F(Installed, BashCompletesEachCommandsOptionsAndFilesOnlyWhereFilesGo) {
    // Completion runs with the prefix as its working folder, so "sec" can only match this empty
    // file and "s" matches the share folder, plus this file wherever files are allowed.
    WriteFile(prefix / "secret.txt", "");
    const struct {
        const char* words; // the command line so far; the last word is completed
        const char* expected;
    } cases[] = {
        {"velmora-cli \"\"", "decrypt encrypt keygen"},
        {"velmora-cli en", "encrypt"},
        {"velmora-cli --", "--help --version"},
        {"velmora-cli --help x --ver", "--version"},
        {"velmora-cli --force de", "decrypt"},
        // Each command's own options.
        {"velmora-cli encrypt --", "--force --password-file --age --digits --armor "
                                   "--work-factor --recipient --recipients-file --into"},
        {"velmora-cli encrypt --d", "--digits"},
        {"velmora-cli decrypt --", "--force --password-file --identity --into --extract"},
        {"velmora-cli decrypt --a", ""},
        {"velmora-cli keygen --", "--protect --password-file"},
        {"velmora-cli encrypt --ar", "--armor"},
        // Files where a file goes, nothing (or the allowed numbers) where a value does.
        {"velmora-cli encrypt --password-file sec", "secret.txt"},
        {"velmora-cli decrypt sec", "secret.txt"},
        {"velmora-cli decrypt --identity sec", "secret.txt"},
        {"velmora-cli decrypt -i sec", "secret.txt"},
        {"velmora-cli encrypt -R sec", "secret.txt"},
        {"velmora-cli encrypt --age --work-factor \"\"",
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22"},
        {"velmora-cli encrypt --age --work-factor sec", ""},
        {"velmora-cli encrypt --age -r sec", ""},
        {"velmora-cli encrypt --age --recipient \"\"", ""},
        {"velmora-cli -r age1x en", "encrypt"},
        {"velmora-cli encrypt --work-factor 18 sec", "secret.txt"},
        // Folders only where a folder goes.
        {"velmora-cli encrypt a b --into s", "share"},
        {"velmora-cli decrypt a --extract sec", ""},
        {"velmora-cli decrypt --into share sec", "secret.txt"},
    };
    for (const auto& c : cases) {
        // The words are pasted into a bash array literal, so "" makes an empty last word; they
        // must not contain single quotes, which would end the bash -c string. The completion
        // function is called directly with COMP_WORDS and COMP_CWORD preset, and ${COMPREPLY[*]}
        // joins the replies with spaces, so an empty reply prints only a newline, matching the ""
        // cases.
        const Result completed =
            Shell("cd " + Quoted(prefix.path()) + " && PATH=" + Quoted(prefix / "bin") +
                  ":/usr/bin:/bin bash -c 'source share/bash-completion/completions/velmora-cli; "
                  "COMP_WORDS=(" +
                  c.words +
                  "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmora_cli; "
                  "printf \"%s\\n\" \"${COMPREPLY[*]}\"'");
        EXPECT_EQ(completed.output, std::string(c.expected) + "\n") << c.words;
    }
}

TEST_F(Installed, WizardAnswersHelpAndVersionWithoutADisplayAndSaysWhenItHasNone) {
    const struct {
        // The text goes right after env -i, so each run starts from an empty environment except
        // LANG and these assignments. Setting DISPLAY changes the expected failure from having no
        // display to being unable to connect to one.
        const char* environment; // besides an empty one
        const char* arguments;
        int exitCode;
        const char* said;
    } cases[] = {
        {"", "--help", 0, "Использование: velmora"},
        {"", "--version", 0, "velmora 1.1.0\n"},
        {"", "", 1, "velmora: нет дисплея"},
        {"DISPLAY=:97", "", 1, "velmora: не удается подключиться к дисплею"},
        {"", "--no-such-option", 2, "Подробнее: velmora --help"},
        // An action names the files it is for, one action at a time.
        {"", "--encrypt --decrypt a", 2,
         "velmora: --encrypt и --decrypt нельзя задать вместе.\nПодробнее: velmora --help\n"},
        {"", "--unpack --encrypt a", 2, "velmora: --encrypt и --unpack нельзя задать вместе."},
        {"", "--decrypt", 2, "velmora: после --decrypt нужно указать файл."},
        {"", "--unpack a.tar.age b.tar.age", 2,
         "velmora: --unpack распаковывает только один файл."},
        {"", "--encrypt a", 1, "velmora: нет дисплея"},
    };
    for (const auto& c : cases) {
        // The arguments go in unquoted, so the shell splits them into separate words; an empty
        // string runs the program with none.
        const Result run = Shell("env -i LANG=C.UTF-8 " + std::string(c.environment) + " " +
                                 Quoted(prefix / "bin" / "velmora") + " " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        // A substring check, so `said` may be any part of the output. In the two-line case it also
        // fixes the order of the messages and the newline between them.
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

TEST_F(Installed, DesktopEntryValidates) {
    const Result checked =
        Shell("desktop-file-validate " + Quoted(Share("applications/velmora.desktop")));
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // A zero exit can still come with messages, so any "error" text fails too.
    EXPECT_EQ(checked.output.find("error"), std::string::npos) << checked.output;
    const std::string entry = ReadFile(Share("applications/velmora.desktop"));
    // The newlines on both sides demand a whole line that is neither the first line nor a last
    // line without a newline.
    EXPECT_NE(entry.find("\nExec=velmora %F\n"), std::string::npos);
}

TEST_F(Installed, VelmoraOwnsTheAgeTypeAndLeavesTextFilesToTheirPrograms) {
    // The caches the package's triggers build on a real system.
    for (const std::string& update : {"update-mime-database " + Quoted(Share("mime")),
                                      "update-desktop-database " + Quoted(Share("applications"))}) {
        // The queries below read these caches from the prefix, so a failed update ends the test
        // instead of checking stale or absent data.
        const Result updated = Shell(update);
        ASSERT_EQ(updated.exitCode, 0) << updated.output;
    }
    // No mimeapps.list anywhere: the desktop picks defaults from what the entries claim.
    const std::string desktop = "env -i PATH=" + Quoted(prefix / "bin") +
                                ":/usr/bin:/bin HOME=" + Quoted(prefix.path()) +
                                " XDG_CONFIG_HOME=" + Quoted(prefix / "config") +
                                " XDG_CONFIG_DIRS=" + Quoted(prefix / "config") +
                                " XDG_DATA_HOME=" + Quoted(prefix / "share") +
                                " XDG_DATA_DIRS=" + Quoted(prefix / "share") + ":/usr/share" +
                                " XDG_CURRENT_DESKTOP=GNOME ";
    const struct {
        const char* name;
        std::string content;
        const char* type;
    } files[] = {
        {"binary", "age-encryption.org/v1\n-> scrypt c2FsdA 18\n", "application/x-age"},
        {"armored", "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n", "application/x-age"},
        {"any.age", "not even age", "application/x-age"},
        {"photos.tar.age", "age-encryption.org/v1\n", "application/x-age-tar"},
        {"notes.txt", "0111100\r\n", "text/plain"},
    };
    for (const auto& f : files) {
        WriteFile(prefix / f.name, f.content);
        const Result type = Shell(desktop + "xdg-mime query filetype " + Quoted(prefix / f.name));
        // The output must be exactly the type and one newline; an extra line or a fallback type
        // fails.
        EXPECT_EQ(type.output, std::string(f.type) + "\n") << f.name;
    }
    const struct {
        const char* type;
        bool velmora;
    } types[] = {
        {"application/x-age", true}, {"application/x-age-tar", true}, {"text/plain", false}};
    for (const auto& t : types) {
        const Result offered = Shell(desktop + "gio mime " + t.type);
        // For text/plain the entry must not appear anywhere in the list, not even as a secondary
        // handler.
        EXPECT_EQ(offered.output.find("velmora.desktop") != std::string::npos, t.velmora)
            << offered.output;
        const Result chosen = Shell(desktop + "xdg-mime query default " + t.type);
        // For the age types the default must be exactly this entry; for text/plain any other
        // answer passes, empty output included.
        EXPECT_EQ(chosen.output == "velmora.desktop\n", t.velmora) << t.type << chosen.output;
    }
}

// The key=value lines of a desktop-style file, groups ignored; a repeated key keeps its last.
std::map<std::string, std::string> Keys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(ReadFile(file));
    // Nothing is trimmed: "Key = value" would store the key "Key " with a leading space on the
    // value, and a carriage return stays at the end of the value. A key such as Name[ru] is kept
    // as written, and a value may itself contain '='.
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (!line.empty() && line[0] != '#' && line[0] != '[' && equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

TEST_F(Installed, EachFileManagerGetsTheThreeActionsForTheFilesTheyFit) {
    const struct {
        const char* action;
        const char* exec; // the selection goes as separate arguments, never in quotes
        const char* russian;
        const char* dolphinTypes;
        const char* thunarTypes; // none: every file and folder
        const char* nemoExec;    // Nemo's %F is one path where the selection is one file
        const char* nemoSelection;
        const char* nemoTypes;
        const char* sharedTypes;
        // Unpack takes a single file: %f and a count of exactly one, where the others take the
        // whole selection with %F and more than zero.
        const char* sharedCount;
    } actions[] = {
        {"encrypt", "velmora --encrypt %F", "Зашифровать в Velmora…",
         "all/allfiles;inode/directory;", "", "velmora --encrypt %F", "notnone", "", "all/all;",
         ">0"},
        {"decrypt", "velmora --decrypt %F", "Расшифровать в Velmora…",
         "application/x-age;application/x-age-tar;",
         "application/x-age;application/x-age-tar;text/plain;", "velmora --decrypt %F", "notnone",
         "application/x-age;application/x-age-tar;", "application/x-age;application/x-age-tar;",
         ">0"},
        {"unpack", "velmora --unpack %f", "Распаковать в Velmora…", "application/x-age-tar;",
         "application/x-age-tar;", "velmora --unpack %F", "s", "application/x-age-tar;",
         "application/x-age-tar;", "=1"},
    };
    for (const auto& a : actions) {
        const std::string name = std::string("velmora-") + a.action;
        // Tags every failure in this pass with the action's file name, since the checks are the
        // same for all three.
        SCOPED_TRACE(name);
        // Dolphin: a KIO service menu.
        auto keys = Keys(Share("kio/servicemenus/" + name + ".desktop"));
        EXPECT_EQ(keys["Type"], "Service");
        EXPECT_EQ(keys["X-KDE-ServiceTypes"], "KonqPopupMenu/Plugin");
        EXPECT_EQ(keys["MimeType"], a.dolphinTypes);
        EXPECT_EQ(keys["Actions"], std::string(a.action) + ";");
        EXPECT_EQ(keys["Exec"], a.exec);
        EXPECT_EQ(keys["Name[ru]"], a.russian);
        // Thunar: a "Send To" entry, a desktop entry its own tool validates.
        const fs::path sendTo = Share("Thunar/sendto/" + name + ".desktop");
        const Result checked = Shell("desktop-file-validate " + Quoted(sendTo));
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // Stricter than the main entry's check: no warnings or hints may appear at all, not just
        // no errors.
        EXPECT_EQ(checked.output, "");
        keys = Keys(sendTo);
        EXPECT_EQ(keys["Exec"], a.exec);
        EXPECT_EQ(keys["MimeType"], a.thunarTypes);
        EXPECT_EQ(keys["Name[ru]"], a.russian);
        // Nemo: an action file; Nemo quotes each path it puts for %F itself.
        keys = Keys(Share("nemo/actions/" + name + ".nemo_action"));
        EXPECT_EQ(keys["Exec"], a.nemoExec);
        EXPECT_EQ(keys["Selection"], a.nemoSelection);
        EXPECT_EQ(keys["Mimetypes"], a.nemoTypes);
        EXPECT_EQ(keys["Name[ru]"], a.russian);
        EXPECT_EQ(keys["Icon-Name"], "velmora");
        // Caja, PCManFM: a shared action file with one profile.
        keys = Keys(Share("file-manager/actions/" + name + ".desktop"));
        EXPECT_EQ(keys["Type"], "Action");
        EXPECT_EQ(keys["Profiles"], "selection;");
        EXPECT_EQ(keys["Exec"], a.exec);
        EXPECT_EQ(keys["MimeTypes"], a.sharedTypes);
        EXPECT_EQ(keys["SelectionCount"], a.sharedCount);
        EXPECT_EQ(keys["Name[ru]"], a.russian);
    }
    // Nemo knows digit-line files by the name Velmora gives them; Dolphin cannot tell them
    // from other text.
    EXPECT_EQ(Keys(Share("nemo/actions/velmora-encrypt.nemo_action"))["Extensions"], "any;");
    EXPECT_EQ(Keys(Share("nemo/actions/velmora-decrypt.nemo_action"))["Extensions"], "txt;");
    // Nautilus: an extension that compiles.
    const Result compiled =
        Shell("python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read())' " +
              Quoted(Share("nautilus-python/extensions/velmora_nautilus.py")));
    EXPECT_EQ(compiled.exitCode, 0) << compiled.output;
}

TEST_F(Installed, AgeFilesShowTheirOwnIconFromTheTheme) {
    // The file type validates against the document type shared-mime-info gives its own.
    const fs::path dtd = prefix / "mime-info.dtd";
    // The first sed prints from the DOCTYPE line through the closing "]>" line of the system's own
    // package file, and the second drops those two lines, leaving only the declarations.
    const Result extracted = Shell("sed -n '/^<!DOCTYPE mime-info \\[/,/^\\]>/p' "
                                   "/usr/share/mime/packages/freedesktop.org.xml | sed '1d;$d' > " +
                                   Quoted(dtd));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    // The shell's status is the last sed's, so the content is checked as well: a changed system
    // file could otherwise leave an empty or partial DTD behind.
    ASSERT_NE(ReadFile(dtd).find("<!ELEMENT generic-icon"), std::string::npos);
    const Result valid = Shell("xmllint --noout --dtdvalid " + Quoted(dtd) + " " +
                               Quoted(Share("mime/packages/velmora.xml")));
    EXPECT_EQ(valid.exitCode, 0) << valid.output;

    // The icon names the desktop gives an age file, the most specific first.
    const Result updated = Shell("update-mime-database " + Quoted(Share("mime")));
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    WriteFile(prefix / "letter.age", "age-encryption.org/v1\n-> scrypt c2FsdA 18\n");
    const Result info =
        Shell("env -i PATH=/usr/bin:/bin HOME=" + Quoted(prefix.path()) +
              " XDG_DATA_HOME=" + Quoted(Share("")) + " XDG_DATA_DIRS=" + Quoted(Share("")) +
              ":/usr/share gio info -a standard::icon " + Quoted(prefix / "letter.age"));
    const std::string line = "standard::icon: ";
    const std::size_t at = info.output.find(line);
    ASSERT_NE(at, std::string::npos) << info.output;
    // If no newline follows, find gives npos, the length wraps to a huge value, and substr simply
    // takes the rest of the output.
    const std::string names =
        info.output.substr(at + line.size(), info.output.find('\n', at) - at - line.size());
    // rfind at position 0 is a starts-with test: the type's own icon and then the generic one must
    // lead the list, and more names may follow.
    EXPECT_EQ(names.rfind("application-x-age, package-x-generic", 0), 0U) << names;

    // The theme holds the first of them, where icon themes look for a file type's icon.
    for (const int size : {48, 128}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon = Share("icons/hicolor/" + folder + "/mimetypes/application-x-age.png");
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
        // The file type's own picture, not the program's.
        EXPECT_EQ(ReadFile(icon), ReadFile(fs::path(VELMORA_SOURCE_DIR) / "app/icons" /
                                           ("application-x-age-" + std::to_string(size) + ".png")))
            << icon;
    }
    const fs::path scalable = Share("icons/hicolor/scalable/mimetypes/application-x-age.svg");
    // xmllint without a DTD checks only that the file is well-formed, so the namespace is checked
    // separately below.
    const Result svg = Shell("xmllint --noout " + Quoted(scalable));
    EXPECT_EQ(svg.exitCode, 0) << svg.output;
    EXPECT_NE(ReadFile(scalable).find("<svg xmlns=\"http://www.w3.org/2000/svg\""),
              std::string::npos);
}
