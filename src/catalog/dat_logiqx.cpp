// SPDX-License-Identifier: MIT
// The Logiqx XML reader: expat, fed in slices, with every declaration that
// could make it fetch or expand anything refused.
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
    XML_SetExternalEntityRefHandler(parser_, &LogiqxReader::onExternalEntity);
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
      fail(std::string(what) + " is longer than " + std::to_string(kDatMaxValueBytes) + " bytes");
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

  static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // A DAT needs no DTD, and one is where entities are declared: stopping
    // here means none is ever read, expanded or fetched.
    self(data).fail("a DOCTYPE declaration is refused");
  }

  static void onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                           const XML_Char*, const XML_Char*) {
    self(data).fail("an entity declaration is refused");
  }

  static int onExternalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    // The parser is the user data's owner; nothing external is ever loaded.
    self(XML_GetUserData(parser)).fail("an external entity reference is refused");
    return XML_STATUS_ERROR;
  }

  static const char* attribute(const XML_Char** atts, const char* name) {
    for (; atts[0] != nullptr; atts += 2) {
      if (std::strcmp(atts[0], name) == 0) return atts[1];
    }
    return nullptr;
  }

  void start(const char* name, const XML_Char** atts) {
    if (++depth_ > kDatMaxDepth) return fail("elements nest deeper than " + std::to_string(kDatMaxDepth) + " levels");
    const std::string_view element(name);
    if (depth_ == 1) {
      if (element != "datafile") fail("the root element " + quoted(element) + " is not datafile");
      return;
    }
    if (depth_ == 2) {
      inHeader_ = element == "header";
      inGame_ = element == "game" || element == "machine";
      if (inGame_) {
        firstRom_ = dat_.roms.size();
        gameDescription_.clear();
        const char* gameName = attribute(atts, "name");
        keep(gameName_, gameName ? gameName : "", "the name of a game");
      }
      return;
    }
    if (depth_ != 3) return;
    if (inHeader_) {
      if (element == "name") return startText(dat_.name, element);
      if (element == "description") return startText(dat_.description, element);
      if (element == "version") return startText(dat_.version, element);
    } else if (inGame_) {
      if (element == "description") return startText(gameDescription_, element);
      if (element == "rom") return addRom(atts);
    }
  }

  void end() {
    if (text_ != nullptr && depth_ == textDepth_) text_ = nullptr;
    if (depth_ == 2 && inGame_) {
      detail::finishGame(dat_, firstRom_, gameName_, gameDescription_, onGame_);
      inGame_ = false;
    }
    if (depth_ == 2) inHeader_ = false;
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
    std::string name, status;
    const char* value = attribute(atts, "name");
    if (value && !keep(name, value, "the name of a rom")) return;
    value = attribute(atts, "status");
    if (value && !keep(status, value, "the status of a rom")) return;
    rom.name = name;
    rom.status = status;
    if ((value = attribute(atts, "size"))) rom.size = value;
    if ((value = attribute(atts, "crc"))) rom.crc = value;
    detail::addRom(dat_, rom);
  }

  XML_Parser parser_;
  const DatGameSink& onGame_;
  DatFile dat_;
  std::string error_;
  std::size_t lastEventEnd_ = 0;
  std::size_t depth_ = 0;
  bool rootClosed_ = false;
  bool inHeader_ = false;
  bool inGame_ = false;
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
