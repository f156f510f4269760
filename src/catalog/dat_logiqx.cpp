// SPDX-License-Identifier: MIT
// The XML reader of Logiqx DATs and of software lists: expat, fed in
// slices. A DOCTYPE is taken, and nothing it names is ever read: no
// external entity is loaded and parameter entities are not parsed, so the
// DTD stays unread. In an internal subset, entity declarations are
// refused, so nothing is expanded, and so are attribute defaults, so every
// value is one the file shows where it stands.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/dat_reading.h"

namespace nolt::catalog {

namespace {

using detail::lineMessage;
using detail::quoted;

// Small enough that expat's copy of the input stays small.
constexpr std::size_t kSliceBytes = 64 * 1024;

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

class LogiqxReader {
 public:
  LogiqxReader(XML_Parser parser, const DatGameSink& onGame) : parser_(parser), onGame_(onGame) {
    dat_.form = DatForm::Logiqx;
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &LogiqxReader::onStart, &LogiqxReader::onEnd);
    XML_SetCharacterDataHandler(parser_, &LogiqxReader::onText);
    XML_SetStartDoctypeDeclHandler(parser_, &LogiqxReader::onDoctype);
    XML_SetEntityDeclHandler(parser_, &LogiqxReader::onEntityDecl);
    XML_SetAttlistDeclHandler(parser_, &LogiqxReader::onAttlistDecl);
    XML_SetSkippedEntityHandler(parser_, &LogiqxReader::onSkippedEntity);
    // Marks progress for the markup bound; the Expand form leaves entity
    // handling as it is.
    XML_SetDefaultHandlerExpand(parser_, &LogiqxReader::onOther);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  DatReadResult read(const DatInput& input) {
    std::vector<std::uint8_t> slice(kSliceBytes);
    std::size_t fed = 0;
    for (;;) {
      // Whole slices only: expat scans unfinished markup again on every
      // call, so a source of tiny reads would cost time quadratic in it.
      std::size_t n = 0;
      bool last = false;
      while (n < slice.size() && !last) {
        const std::size_t got = input(slice.data() + n, slice.size() - n);
        n += got;
        last = got == 0;
      }
      const auto status = XML_Parse(parser_, reinterpret_cast<const char*>(slice.data()), static_cast<int>(n), last ? 1 : 0);
      fed += n;
      if (status != XML_STATUS_OK) return failure();
      if (last) break;
      // Markup still unfinished this far past the last event is held whole
      // by expat: a start tag, comment or the like that no DAT needs.
      if (fed - lastEventEnd_ > kDatMaxMarkupBytes) {
        return {std::nullopt,
                lineMessage(static_cast<std::size_t>(XML_GetCurrentLineNumber(parser_)),
                            "a piece of markup is longer than " + std::to_string(kDatMaxMarkupBytes) + " bytes")};
      }
    }
    return {std::move(dat_), {}};
  }

 private:
  static LogiqxReader& self(void* data) { return *static_cast<LogiqxReader*>(data); }

  std::size_t line() const { return static_cast<std::size_t>(XML_GetCurrentLineNumber(parser_)); }

  void markEvent() {
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    if (at >= 0)
      lastEventEnd_ = static_cast<std::size_t>(at) + static_cast<std::size_t>(XML_GetCurrentByteCount(parser_));
  }

  void fail(std::string text) {
    if (!error_.empty()) return;
    error_ = lineMessage(line(), text);
    XML_StopParser(parser_, XML_FALSE);
  }

  DatReadResult failure() {
    if (!error_.empty()) return {std::nullopt, std::move(error_)};
    XML_Error code = XML_GetErrorCode(parser_);
    // After the root element, expat calls the same stray bytes an invalid
    // token or junk depending on where a read ended; say it one way.
    if (rootClosed_ && code == XML_ERROR_INVALID_TOKEN) code = XML_ERROR_JUNK_AFTER_DOC_ELEMENT;
    return {std::nullopt, lineMessage(line(), XML_ErrorString(code))};
  }

  // Copies an attribute or text that is kept, within the bound.
  bool keep(std::string& to, std::string_view value, std::string_view what) {
    if (value.size() > kDatMaxValueBytes) {
      fail(tooLong(what));
      return false;
    }
    to.assign(value);
    return true;
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
    LogiqxReader& r = self(data);
    if (!r.error_.empty()) return;
    r.markEvent();
    r.start(name, atts);
  }

  static void onEnd(void* data, const XML_Char*) {
    LogiqxReader& r = self(data);
    if (!r.error_.empty()) return;
    r.markEvent();
    r.end();
  }

  static void onText(void* data, const XML_Char* s, int len) {
    LogiqxReader& r = self(data);
    if (!r.error_.empty()) return;
    r.markEvent();
    if (r.text_ == nullptr || r.depth_ != r.textDepth_) return;
    if (r.text_->size() + static_cast<std::size_t>(len) > kDatMaxValueBytes) {
      return r.fail("the text of <" + r.textElement_ + "> is longer than " + std::to_string(kDatMaxValueBytes) +
                    " bytes");
    }
    r.text_->append(s, static_cast<std::size_t>(len));
  }

  static void onOther(void* data, const XML_Char*, int) { self(data).markEvent(); }

  static void onDoctype(void* data, const XML_Char*, const XML_Char* systemId, const XML_Char*, int) {
    LogiqxReader& r = self(data);
    r.markEvent();
    // With an external subset expat lets a reference to an entity it has
    // not seen declared pass, since the DTD it does not read might declare
    // it; such references are then looked for in the markup itself.
    r.externalSubset_ = systemId != nullptr;
  }

  static void onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                           const XML_Char*, const XML_Char*) {
    // No DAT needs one, and refusing them leaves nothing to expand.
    self(data).fail("an entity declaration is refused");
  }

  static void onSkippedEntity(void* data, const XML_Char* name, int) { self(data).refuseEntity(name); }

  // A default would give every element a value the file does not show
  // where it is, and where an entity in it is undeclared, expat drops the
  // reference without a word.
  static void onAttlistDecl(void* data, const XML_Char*, const XML_Char* attribute, const XML_Char*,
                            const XML_Char* dflt, int) {
    if (dflt != nullptr) self(data).fail("a default for the attribute " + quoted(attribute) + " is refused");
  }

  void refuseEntity(std::string_view name) {
    fail("the entity reference &" + std::string(name.substr(0, 40)) +
         "; is refused: it would be declared in a DTD, and no DTD is read");
  }

  // A start tag's own bytes, as the file gives them: there an attribute's
  // reference to an undeclared entity is still visible, which expat drops
  // without a word when the DOCTYPE names an external subset.
  void checkEntityReferences() {
    int offset = 0, size = 0;
    const char* buffer = XML_GetInputContext(parser_, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser_);
    if (buffer == nullptr || count <= 0 || offset < 0 || offset + count > size) {
      return fail("the markup cannot be checked for entity references");
    }
    std::string_view tag(buffer + offset, static_cast<std::size_t>(count));
    for (std::size_t at = tag.find('&'); at != std::string_view::npos; at = tag.find('&', at + 1)) {
      const std::size_t end = tag.find(';', at);
      if (end == std::string_view::npos) return;  // expat refuses it itself
      const std::string_view name = tag.substr(at + 1, end - at - 1);
      if (name.starts_with('#') || name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
        continue;
      return refuseEntity(name);
    }
  }

  static const char* attribute(const XML_Char** atts, const char* name) {
    for (; atts[0] != nullptr; atts += 2) {
      if (std::strcmp(atts[0], name) == 0) return atts[1];
    }
    return nullptr;
  }

  void start(const char* name, const XML_Char** atts) {
    if (++depth_ > kDatMaxDepth) return fail("elements nest deeper than " + std::to_string(kDatMaxDepth) + " levels");
    if (externalSubset_) checkEntityReferences();
    if (!error_.empty()) return;
    const std::string_view element(name);
    if (depth_ == 1) return startRoot(element, atts);
    if (depth_ == 2) {
      inHeader_ = !softwareList_ && element == "header";
      inGame_ = softwareList_ ? element == "software" : element == "game" || element == "machine";
      if (inGame_) {
        firstRom_ = dat_.roms.size();
        gameDescription_.clear();
        const char* gameName = attribute(atts, "name");
        keep(gameName_, gameName ? gameName : "", "the name of a game");
      }
      return;
    }
    if (inHeader_ && depth_ == 3) {
      if (element == "name") return startText(dat_.name, element);
      if (element == "description") return startText(dat_.description, element);
      if (element == "version") return startText(dat_.version, element);
      return;
    }
    if (!inGame_) return;
    if (depth_ == 3 && element == "description") return startText(gameDescription_, element);
    if (!softwareList_) {
      if (depth_ == 3 && element == "rom") addRom(atts);
      return;
    }
    // software ( part ( dataarea ( rom ) ) )
    if (depth_ == 3) inPart_ = element == "part";
    if (depth_ == 4) inDataArea_ = inPart_ && element == "dataarea";
    if (depth_ == 5 && inDataArea_ && element == "rom") addRom(atts);
  }

  void startRoot(std::string_view element, const XML_Char** atts) {
    softwareList_ = element == "softwarelist";
    if (!softwareList_ && element != "datafile") {
      return fail("the root element " + quoted(element) + " is not datafile or softwarelist");
    }
    if (!softwareList_) return;
    // A software list names itself in its root's attributes.
    dat_.form = DatForm::SoftwareList;
    const char* value = attribute(atts, "name");
    if (value && !keep(dat_.name, value, "the name of the list")) return;
    value = attribute(atts, "description");
    if (value) keep(dat_.description, value, "the description of the list");
  }

  void end() {
    if (text_ != nullptr && depth_ == textDepth_) text_ = nullptr;
    if (depth_ == 2 && inGame_) {
      // A software is known by its title; its short name is no name to give
      // a file.
      const std::string& title = softwareList_ && !gameDescription_.empty() ? gameDescription_ : gameName_;
      detail::finishGame(dat_, firstRom_, title, gameDescription_, onGame_);
      inGame_ = false;
    }
    if (depth_ == 2) inHeader_ = false;
    if (depth_ == 3) inPart_ = false;
    if (depth_ == 4) inDataArea_ = false;
    rootClosed_ = --depth_ == 0;
  }

  void startText(std::string& to, std::string_view element) {
    to.clear();
    text_ = &to;
    textDepth_ = depth_;
    textElement_ = element;
  }

  void addRom(const XML_Char** atts) {
    detail::RomDraft rom;
    rom.line = line();
    // One pass over the attributes: a DAT has hundreds of thousands of roms.
    for (; atts[0] != nullptr; atts += 2) {
      const std::string_view key(atts[0]), value(atts[1]);
      if (key == "name") {
        rom.name = value;
      } else if (key == "size") {
        rom.size = value;
      } else if (key == "crc") {
        rom.crc = value;
      } else if (key == "sha1") {
        rom.sha1 = value;
      } else if (key == "md5") {
        rom.md5 = value;
      } else if (key == "sha256") {
        rom.sha256 = value;
      } else if (key == "status") {
        rom.status = value;
      }
    }
    if (rom.name.size() > kDatMaxValueBytes) return fail(tooLong("the name of a rom"));
    if (rom.status.size() > kDatMaxValueBytes) return fail(tooLong("the status of a rom"));
    detail::addRom(dat_, rom);
  }

  static std::string tooLong(std::string_view what) {
    return std::string(what) + " is longer than " + std::to_string(kDatMaxValueBytes) + " bytes";
  }

  XML_Parser parser_;
  const DatGameSink& onGame_;
  DatFile dat_;
  std::string error_;
  std::size_t lastEventEnd_ = 0;
  std::size_t depth_ = 0;
  bool rootClosed_ = false;
  bool externalSubset_ = false;  // the DOCTYPE names a DTD (never read)
  bool softwareList_ = false;
  bool inHeader_ = false;
  bool inGame_ = false;
  bool inPart_ = false, inDataArea_ = false;  // software list: where its roms are
  std::size_t firstRom_ = 0;
  std::string gameName_, gameDescription_;
  std::string* text_ = nullptr;  // the kept text being read, if any
  std::size_t textDepth_ = 0;
  std::string textElement_;
};

}  // namespace

DatReadResult readLogiqxDat(const DatInput& input, const DatGameSink& onGame) {
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) return {std::nullopt, "line 1: out of memory for the XML parser"};
  LogiqxReader reader(parser.get(), onGame);
  return reader.read(input);
}

DatReadResult readLogiqxDat(std::span<const std::uint8_t> bytes) { return readLogiqxDat(datInputOf(bytes)); }

}  // namespace nolt::catalog
