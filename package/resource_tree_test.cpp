// The resource section's tree as the loader reads it, decoded by hand:
// named entries before numbered ones, names in upper-case order, numbers
// ascending, every data entry pointing at its bytes by RVA.
#include "package/resource_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t le16(const std::vector<uint8_t>& b, uint32_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const std::vector<uint8_t>& b, uint32_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

std::string nameAt(const std::vector<uint8_t>& tree, uint32_t field) {
  if (!(field & 0x80000000u)) return "#" + std::to_string(field);
  uint32_t at = field & 0x7FFFFFFFu;
  std::string name;
  for (uint32_t i = 0; i < le16(tree, at); ++i) name += static_cast<char>(le16(tree, at + 2 + 2 * i));
  return name;
}

Resource resource(ResourceId type, ResourceId name, uint16_t language, const std::string& data) {
  return Resource{type, name, language, 0, std::vector<uint8_t>(data.begin(), data.end())};
}

TEST(ResourceTree, TablesInTheLoadersOrderAndDataByRva) {
  const uint32_t sectionRva = 0x9E000;
  std::vector<Resource> resources = {
      resource(resourceNumber(24), resourceNumber(1), 0x409, "manifest"),
      resource(ResourceId{u"ZED", 0}, resourceNumber(5), 0, "z"),
      resource(resourceNumber(3), resourceNumber(2), 0x409, "second icon"),
      resource(ResourceId{u"bin", 0}, ResourceId{u"Two", 0}, 0, "b2"),
      resource(resourceNumber(3), resourceNumber(1), 0x409, "first icon"),
      resource(ResourceId{u"bin", 0}, ResourceId{u"one", 0}, 7, "b1"),
  };
  std::vector<uint8_t> tree = writeResourceTree(resources, sectionRva);
  EXPECT_EQ(tree.size() % 4, 0u);

  // The root: two named types, then two numbered ones.
  ASSERT_EQ(le16(tree, 12), 2u);
  ASSERT_EQ(le16(tree, 14), 2u);
  std::vector<std::string> seen;
  for (uint32_t t = 0; t < 4; ++t) {
    uint32_t typeEntry = 16 + 8 * t;
    std::string type = nameAt(tree, le32(tree, typeEntry));
    uint32_t names = le32(tree, typeEntry + 4);
    ASSERT_TRUE(names & 0x80000000u);
    names &= 0x7FFFFFFFu;
    uint32_t nameCount = le16(tree, names + 12) + le16(tree, names + 14);
    for (uint32_t n = 0; n < nameCount; ++n) {
      uint32_t nameEntry = names + 16 + 8 * n;
      uint32_t languages = le32(tree, nameEntry + 4) & 0x7FFFFFFFu;
      ASSERT_EQ(le16(tree, languages + 14), 1u);
      uint32_t dataEntry = le32(tree, languages + 16 + 4);
      ASSERT_FALSE(dataEntry & 0x80000000u);
      uint32_t rva = le32(tree, dataEntry), size = le32(tree, dataEntry + 4);
      EXPECT_EQ(rva % 8, 0u);
      ASSERT_LE(rva - sectionRva + size, tree.size());
      std::string data(tree.begin() + (rva - sectionRva), tree.begin() + (rva - sectionRva + size));
      seen.push_back(type + "/" + nameAt(tree, le32(tree, nameEntry)) + "/" +
                     std::to_string(le32(tree, languages + 16)) + "=" + data);
    }
  }
  const std::vector<std::string> expected = {"bin/one/7=b1",          "bin/Two/0=b2",
                                             "ZED/#5/0=z",            "#3/#1/1033=first icon",
                                             "#3/#2/1033=second icon", "#24/#1/1033=manifest"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
