// Build step: turns an icon file into the executable's icon resources, a generated C++
// table. Its images become icon images 1, 2, ... in file order and the application's
// icon group lists them by those identifiers.
//   embed_icon_group <icon.ico> <output.cpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/icon_directory.hpp"

namespace {

void write_bytes(std::ofstream& out, const std::string& name, const std::uint8_t* bytes, std::size_t size) {
  out << "constexpr unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < size; ++i) out << (i % 24 == 0 ? "\n    " : "") << int{bytes[i]} << ',';
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_icon_group <icon.ico> <output.cpp>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_icon_group: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto entries = support::read_icon_file_directory(file);
  if (!entries || entries->empty()) {
    std::fprintf(stderr, "embed_icon_group: %s: %s\n", argv[1],
                 entries ? "no image" : entries.error().display_text().c_str());
    return 1;
  }

  std::vector<support::IconGroupEntry> group;
  for (std::size_t i = 0; i < entries->size(); ++i)
    group.push_back({(*entries)[i].format, static_cast<std::uint16_t>(i + 1)});
  const std::vector<std::uint8_t> directory = support::write_icon_group_directory(group);

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// Generated from icons/icon.ico at build time: do not edit.\n"
         "#include \"manifest/icon_resources.hpp\"\n\n"
         "namespace oltrevan::manifest {\nnamespace {\n";
  write_bytes(out, "group_directory", directory.data(), directory.size());
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const support::IconFileEntry& entry = (*entries)[i];
    write_bytes(out, "image_" + std::to_string(i + 1), file.data() + entry.offset, entry.format.byte_size);
  }
  out << "}  // namespace\n\n"
         "IconResources executable_icon_resources() {\n"
         "  static constexpr IconGroupResource groups[] = {\n"
         "      {application_icon_group, application_icon_language, group_directory},\n"
         "  };\n"
         "  static constexpr IconImageResource images[] = {\n";
  for (std::size_t i = 1; i <= entries->size(); ++i) out << "      {" << i << ", image_" << i << "},\n";
  out << "  };\n"
         "  return {groups, images};\n"
         "}\n\n"
         "}  // namespace oltrevan::manifest\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "embed_icon_group: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
