/*
 * Pulls help topics out of the page by plain string search, without building a document tree. The
 * parser takes the sections in page order, checks each one's attributes, then repeatedly picks the
 * nearest h2, h3 or p inside it and cleans its content into a title or block. The search position
 * only moves forward, to just past the last closing tag used. The first fault stops the run, and
 * topics then still holds the sections finished before it.
 */
#include "tools/help_source.h"

#include <cstdlib>

namespace {

// Plain text of an element's content: inner tags dropped, entities decoded,
// runs of white space folded to one space.
std::string plainText(const std::string& html) {
  std::string out;
  bool space = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (c == '<') {
      // An unclosed '<' ends the text. A tag adds no space, so "a<b>b</b>" gives "ab".
      size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      // The space is only noted here and written before the next visible character, so " a  b "
      // gives "a b" with no space at either end.
      space = !out.empty();
      continue;
    }
    if (c == '&') {
      static const struct { const char* name; char value; } entities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
      // Text is decoded once: "&amp;lt;" becomes "&lt;", since the index skips the whole entity.
      // An unlisted entity stays as written.
      for (const auto& e : entities) {
        size_t length = std::char_traits<char>::length(e.name);
        if (html.compare(i, length, e.name) == 0) {
          c = e.value;
          i += length - 1;
          break;
        }
      }
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Needs a double quote right after the '='; value is left untouched when this returns false.
bool attribute(const std::string& tag, const char* name, std::string& value) {
  std::string key = std::string(name) + "=\"";
  size_t at = tag.find(key);
  if (at == std::string::npos) return false;
  size_t end = tag.find('"', at + key.size());
  if (end == std::string::npos) return false;
  value = tag.substr(at + key.size(), end - at - key.size());
  return true;
}

// Finds <name ...>content</name> from `from`; returns the content's range.
bool element(const std::string& html, size_t from, size_t limit, const char* name, size_t& open,
             size_t& contentStart, size_t& contentEnd, size_t& after) {
  std::string start = std::string("<") + name;
  std::string close = std::string("</") + name + ">";
  open = html.find(start, from);
  if (open == std::string::npos || open >= limit) return false;
  size_t tagEnd = html.find('>', open);
  if (tagEnd == std::string::npos) return false;
  contentStart = tagEnd + 1;
  contentEnd = html.find(close, contentStart);
  if (contentEnd == std::string::npos || contentEnd > limit) return false;
  after = contentEnd + close.size();
  return true;
}

}  // namespace

bool parseHelpSource(const std::string& html, std::vector<HelpTopic>& topics, std::string& error) {
  topics.clear();
  size_t at = 0;
  size_t open, contentStart, contentEnd, after;
  while (element(html, at, html.size(), "section", open, contentStart, contentEnd, after)) {
    HelpTopic topic;
    std::string tag = html.substr(open, contentStart - open);
    std::string context;
    if (!attribute(tag, "id", topic.id) || !attribute(tag, "data-context", context)) {
      error = "a <section> without id or data-context";
      return false;
    }
    topic.context = std::atoi(context.c_str());
    for (char c : topic.id) {
      bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!allowed) {
        error = "section id '" + topic.id + "' may use only letters, digits and '_'";
        return false;
      }
    }
    // Walk the section's children in order.
    size_t inner = contentStart;
    for (;;) {
      size_t best = std::string::npos;
      const char* kinds[] = {"h2", "h3", "p"};
      const char* kind = nullptr;
      for (const char* k : kinds) {
        size_t o, s, e, a;
        // Each kind is searched from the same position and the lowest start wins, which keeps the
        // blocks in page order.
        if (element(html, inner, contentEnd, k, o, s, e, a) && o < best) {
          // "<p" must not match "<pre" and the like.
          char next = html[o + 1 + std::char_traits<char>::length(k)];
          if (next != '>' && next != ' ') continue;
          best = o;
          kind = k;
        }
      }
      if (!kind) break;
      size_t o, s, e, a;
      // The ranges found in the loop belong to whichever kind was tried last, so the winner's are
      // looked up again.
      element(html, best, contentEnd, kind, o, s, e, a);
      std::string text = plainText(html.substr(s, e - s));
      // For "p" this reads the string's terminating zero, so only h2 matches; a later h2 replaces
      // the title.
      if (kind[1] == '2') {
        topic.title = text;
      } else {
        topic.blocks.push_back({kind[0] == 'h', text});
      }
      inner = a;
    }
    if (topic.title.empty()) {
      error = "section '" + topic.id + "' has no <h2> title";
      return false;
    }
    topics.push_back(topic);
    at = after;
  }
  if (topics.empty()) {
    error = "no <section> topics found";
    return false;
  }
  return true;
}
