#include "core/bridge/arguments.h"

#include "core/bridge/json_text.h"

namespace lrk::bridge {

namespace {

std::string type_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + write_json(value) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + write_json(value) + "`";
    case nlohmann::json::value_t::string:
      return "string " + write_json(value);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Result<const nlohmann::json*> lookup(const nlohmann::json& args, std::string_view command,
                                     std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end()) {
    return fail("command " + std::string(command) + " missing required key " + std::string(key));
  }
  return &*it;
}

}  // namespace

Error invalid_arg(std::string_view command, std::string_view key, std::string_view what) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(what)};
}

Result<std::string> string_arg(const nlohmann::json& args, std::string_view command,
                               std::string_view key) {
  auto value = lookup(args, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return std::unexpected(
        invalid_arg(command, key, "invalid type: " + type_of(**value) + ", expected a string"));
  }
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                       std::string_view command,
                                                       std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) {
    return std::unexpected(
        invalid_arg(command, key, "invalid type: " + type_of(*it) + ", expected a string"));
  }
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::uint64_t> unsigned_arg(const nlohmann::json& args, std::string_view command,
                                   std::string_view key) {
  auto value = lookup(args, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_number_unsigned() &&
      !((*value)->is_number_integer() && (*value)->get<std::int64_t>() >= 0)) {
    return std::unexpected(invalid_arg(
        command, key, "invalid type: " + type_of(**value) + ", expected an unsigned integer"));
  }
  return (*value)->get<std::uint64_t>();
}

}  // namespace lrk::bridge
