// The help topic of each wizard page names the page's controls as they are
// labelled: every text in double quotes in the topic is a label of that
// page's template, of its menus or one of the wizard's buttons, and every
// short label of the template is named. Read from the manual and the
// resource script themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string fileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A block of the resource script: from its name to the next empty line.
std::string scriptBlock(const std::string& script, const std::string& name) {
  size_t start = script.find("\n" + name + " ");
  if (start == std::string::npos) return "";
  size_t end = script.find("\n\n", start + 1);
  return script.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string asLabel(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  if (!out.empty() && out.back() == ':') out.pop_back();
  return out;
}

// The texts of the block's controls (or menu items), by kind of statement.
std::set<std::string> labels(const std::string& block, const std::regex& statement) {
  std::set<std::string> found;
  for (std::sregex_iterator i(block.begin(), block.end(), statement), end; i != end; ++i) {
    std::string text = std::regex_replace((*i)[1].str(), std::regex("\"\""), "\"");
    if (!text.empty()) found.insert(asLabel(text));
  }
  return found;
}

// The quoted texts of the manual's section `id`, tags left out.
std::set<std::string> quotedInTopic(const std::string& manual, const std::string& id) {
  size_t start = manual.find("<section id=\"" + id + "\"");
  size_t end = manual.find("</section>", start);
  std::string topic = std::regex_replace(manual.substr(start, end - start), std::regex("<[^>]*>"), "");
  std::set<std::string> found;
  std::regex quoted("\"([^\"]+)\"");
  for (std::sregex_iterator i(topic.begin(), topic.end(), quoted), e; i != e; ++i) found.insert((*i)[1].str());
  return found;
}

TEST(HelpTopics, EachPageTopicNamesThatPagesControlsAsLabelled) {
  const std::string script = fileText(TOLVEX_BUILDER_RC), manual = fileText(TOLVEX_MANUAL_HTML);
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(manual.empty());
  const std::regex control("(?:LTEXT|PUSHBUTTON|DEFPUSHBUTTON|AUTOCHECKBOX)\\s+\"((?:[^\"]|\"\")*)\"");
  const std::regex menuItem("MENUITEM\\s+\"([^\"]*)\"");
  const std::set<std::string> wizardButtons = {"Back", "Next", "Finish", "Cancel", "Help"};
  struct Page {
    const char* topic;
    const char* dialog;
    const char* menus[2];
  } const pages[] = {
      {"welcome", "IDD_WELCOME_PAGE", {nullptr, nullptr}},
      {"files", "IDD_FILES_PAGE", {"IDM_HISTORY_MENU", nullptr}},
      {"options", "IDD_OPTIONS_PAGE", {"IDM_EXTRACT_PATH_MENU", "IDM_COMMAND_MENU"}},
      {"summary", "IDD_SUMMARY_PAGE", {nullptr, nullptr}},
  };
  for (const Page& page : pages) {
    std::set<std::string> own = labels(scriptBlock(script, page.dialog), control);
    ASSERT_FALSE(own.empty()) << page.dialog;
    std::set<std::string> allowed = own;
    allowed.insert(wizardButtons.begin(), wizardButtons.end());
    for (const char* menu : page.menus)
      if (menu) {
        std::set<std::string> items = labels(scriptBlock(script, menu), menuItem);
        ASSERT_FALSE(items.empty()) << menu;
        allowed.insert(items.begin(), items.end());
      }
    std::set<std::string> named = quotedInTopic(manual, page.topic);
    for (const std::string& name : named)
      EXPECT_TRUE(allowed.count(name)) << page.topic << " names \"" << name << "\", which its page does not show";
    for (const std::string& label : own)
      if (label.size() < 40 && label != "State")  // the long hint, and the build's state line
        EXPECT_TRUE(named.count(label)) << page.topic << " does not name \"" << label << "\"";
  }
}

}  // namespace
