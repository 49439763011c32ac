/*
 * Checks a text against the built-in JSON schema and lists what is wrong with it. The text is
 * parsed first, then validated against the schema that Schema() keeps, and the validator's errors
 * become lines of place and description. An empty list means that the record is valid, so each
 * failure path has to return at least one line.
 */
#include "analysis/record_schema.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "analysis/record_schema_text.h"

namespace {

const valijson::Schema& Schema() {
  // A local static is initialised once, even with several threads calling. If parsing the schema
  // throws, it stays uninitialised and the next call tries again.
  static const std::unique_ptr<valijson::Schema> schema = [] {
    auto s = std::make_unique<valijson::Schema>();
    const nlohmann::json document = nlohmann::json::parse(kRecordSchemaText);
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    valijson::adapters::NlohmannJsonAdapter adapter(document);
    parser.populateSchema(adapter, *s);
    return s;
  }();
  return *schema;
}

}  // namespace

std::vector<std::string> RecordSchemaErrors(const std::string& text) {
  nlohmann::json record;
  try {
    record = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return {std::string("not JSON: ") + e.what()};
  }
  valijson::Validator validator;
  valijson::ValidationResults results;
  valijson::adapters::NlohmannJsonAdapter target(record);
  std::vector<std::string> errors;
  try {
    // Schema() is called inside the try, so a schema that cannot be loaded is reported as "not
    // checked" and does not throw to the caller.
    if (validator.validate(Schema(), target, &results)) return errors;
  } catch (const std::exception& e) {
    return {std::string("not checked: ") + e.what()};
  }
  valijson::ValidationResults::Error error;
  while (results.popError(error)) {
    std::string where;
    // The brackets are stripped and the parts joined: "<root>", "[recording]", "[0]" becomes
    // "recording/0".
    for (std::string part : error.context) {  // "<root>", "[recording]", "[0]", ...
      if (part == "<root>") continue;
      if (part.size() >= 2 && part.front() == '[' && part.back() == ']') {
        part = part.substr(1, part.size() - 2);
      }
      where += (where.empty() ? "" : "/") + part;
    }
    errors.push_back((where.empty() ? "" : where + ": ") + error.description);
  }
  // Validation failed but left no error to pop; an empty list would pass for a valid record.
  if (errors.empty()) errors.push_back("not a run record");
  return errors;
}
