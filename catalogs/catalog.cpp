#include "catalogs/catalog.h"

#include <chrono>
#include <thread>

#include "catalogs/texts.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::catalogs {

using core::W;

std::function<std::optional<std::string>(const Entry&)> textCodeChecks(std::size_t minLength,
                                                                       const char* lengthText) {
  return [minLength, lengthText](const Entry& e) -> std::optional<std::string> {
    const std::string code = platform::AllTrim(e.code);
    if (code.empty()) return "Digite Código";
    if (platform::AllTrim(e.name).empty()) return "Digite Nombre";
    if (code.size() < minLength) return lengthText;
    return std::nullopt;
  };
}

std::string existingCodeText(const std::string& code, const std::string& name) {
  return W("Código digitado ya existe ") + std::string(core::kCRLF) + "<-------" +
         platform::AllTrim(code) + "=" + platform::AllTrim(name) + "------->" +
         std::string(core::kCRLF) + W("Intente otra opción");
}

std::string counterText(const char* text, std::int64_t counter) {
  return W(text) + std::string(core::kCRLF) + "Registros " + std::to_string(counter);
}

BrowseColumn textColumn(const char* title, int width, const char* field) {
  return {title, width, [field](const xbase::Table& t) { return t.getString(field); }};
}

BrowseColumn counterColumn(const char* title, int width, const char* field) {
  return {
      title, width,
      [field](const xbase::Table& t) { return platform::Transform(t.getInt(field), "9,999,999"); },
      true};
}

void putCut(xbase::Table& t, const char* field, std::string_view value) {
  const auto len = std::size_t(t.structure().at(std::size_t(t.fieldIndex(field))).length);
  t.putString(field, value.substr(0, std::min(len, value.size())));
}

void clearEntry(const Catalog& c, Entry& e) {
  for (const EditField& f : c.fields) {
    if (f.slot == Slot::Code) e.code = std::string(std::size_t(f.width), ' ');
    if (f.slot == Slot::Name) e.name = std::string(std::size_t(f.width), ' ');
  }
  if (c.clear) c.clear(e);
}

void loadEntry(const Catalog& c, const xbase::Table& table, Entry& e) {
  if (*c.codeField) {
    e.code = platform::PadR(table.getString(c.codeField), c.codeWidth);
    e.name = table.getString(c.nameField);
  }
  if (c.load) c.load(table, e);
}

bool seekKey(const Catalog& c, xbase::Table& table, const Entry& e) {
  table.setOrder(1);
  if (!*c.codeField) return table.seek(e.day, xbase::SeekMode::Exact);
  // The code is stored without its outer blanks, so that is the form a duplicate has.
  return table.seek(platform::AllTrim(e.code), xbase::SeekMode::Exact);
}

bool checkCode(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, const Entry& e,
               ui::Messages& msgs) {
  table.refresh();
  if (!seekKey(c, table, e)) return true;
  msgs.alert(q(c.existingText(table, Pub)), u(kDataError));
  return false;
}

void tellBusy(const core::TPUBLICA& Pub, ui::Messages& msgs) {
  msgs.alert(u("El registro está en uso por otra estación.\r\nIntente de nuevo."), q(Pub.MINFOR));
}

bool lockTable(xbase::Table& table) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (table.lockFile()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Outcome appendUnique(xbase::Table& table, const core::TPUBLICA& Pub, ui::Messages& msgs,
                     const std::function<bool()>& exists, const std::function<void()>& write,
                     const std::function<void()>& duplicate) {
  table.refresh();
  bool found = exists();
  bool appended = false;
  if (!found) {
    if (!lockTable(table)) {
      tellBusy(Pub, msgs);
      return Outcome::Busy;
    }
    table.refresh();
    found = exists();
    appended = !found && table.append();
    if (appended) {
      // Counters start at zero and flags false, not blank, for every program that reads the row.
      for (const xbase::FieldDef& f : table.structure()) {
        if (f.type == 'N') table.putMoney(f.name, xbase::Money());
        if (f.type == 'L') table.putBool(f.name, false);
      }
      write();
    }
    table.unlockAll();
  }
  if (found) {
    duplicate();
    return Outcome::Refused;
  }
  if (!appended) {
    tellBusy(Pub, msgs);
    return Outcome::Busy;
  }
  return Outcome::Written;
}

Outcome rewriteRow(xbase::Table& table, std::uint32_t recno, const core::TPUBLICA& Pub,
                   ui::Messages& msgs, const std::function<void()>& write,
                   const std::function<bool()>& refused) {
  if (!table.go(recno) || table.isDeleted()) {
    msgs.alert(u("El registro fue borrado por otra estación."), q(Pub.MINFOR));
    return Outcome::Refused;
  }
  if (refused && refused()) return Outcome::Refused;
  if (!table.lockRecord()) {
    tellBusy(Pub, msgs);
    return Outcome::Busy;
  }
  table.refresh();
  write();
  table.unlockAll();
  return Outcome::Written;
}

namespace {

void write(const Catalog& c, xbase::Table& table, const core::TPUBLICA& Pub, Mode mode,
           const Entry& e) {
  if (*c.codeField) {
    // A code never changes; the entry may hold fewer characters than a row another program
    // wrote.
    if (mode == Mode::Create) putCut(table, c.codeField, platform::AllTrim(e.code));
    putCut(table, c.nameField, platform::AllTrim(e.name));
  }
  if (c.store) c.store(table, e);
  if (c.audit) core::SELLAREG(table, Pub);
  table.commit();
}

Outcome refuseDuplicate(const Catalog& c, xbase::Table& table, const core::TPUBLICA& Pub,
                        ui::Messages& msgs) {
  msgs.alert(u(c.acceptDuplicate), q(Pub.MINFOR));
  table.goTop();
  return Outcome::Refused;
}

}  // namespace

Outcome acceptEntry(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, Mode mode,
                    const Entry& e, std::uint32_t recno, ui::Messages& msgs) {
  Pub.GRABAR = mode == Mode::Create ? c.createWord : c.modifyWord;
  if (auto refusal = c.validate(e)) {
    msgs.alert(q(W(*refusal)), u(kDataError));
    return Outcome::Refused;
  }
  table.refresh();
  if (mode == Mode::Create)
    return appendUnique(
        table, Pub, msgs, [&] { return seekKey(c, table, e); },
        [&] { write(c, table, Pub, Mode::Create, e); },
        [&] { refuseDuplicate(c, table, Pub, msgs); });
  return rewriteRow(
      table, recno, Pub, msgs, [&] { write(c, table, Pub, Mode::Modify, e); },
      [&] {
        if (!c.modifyRefused || !c.modifyRefused(table)) return false;
        msgs.info(u(c.modifyRefusedText), QString());
        return true;
      });
}

Deletion remove(const Catalog& c, xbase::Table& table, const core::TPUBLICA& Pub,
                ui::Messages& msgs) {
  if (table.eof()) return Deletion::Cancelled;
  if (!msgs.yesNo(u("Esta seguro que desea Borrar"), u("Seleccione"), false)) {
    msgs.info(u("Acción Cancelada"), u("Información"));
    return Deletion::Cancelled;
  }
  if (!table.lockRecord()) {
    tellBusy(Pub, msgs);
    return Deletion::Kept;
  }
  // The counter is read under the lock: a third party saved meanwhile on another station
  // must keep its city or group.
  table.refresh();
  const std::int64_t counter = table.getInt(c.counterField);
  const bool reserved = counter == 0 && c.reserved && c.reserved(table);
  if (counter == 0 && !reserved) {
    table.deleteRecord();
    table.commit();
  }
  table.unlockAll();
  if (counter != 0) {
    msgs.alert(q(c.inUseText(counter)), u(kDataError));
  } else if (reserved) {
    msgs.info(u(c.reservedText), QString());
  } else {
    table.goTop();
    return Deletion::Deleted;
  }
  return Deletion::Kept;
}

}  // namespace qor::catalogs
