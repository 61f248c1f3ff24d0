#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "crypto/Provider.h"

// The description of the installed providers that the provider list window shows.
namespace kordon::certificates {

// "RSA full provider", ... , "Unknown provider".
std::string providerTypeName(std::uint32_t type);

// "аппаратный", "программный", "смешанный", "неизвестен", else "неверное значение".
std::string implementationTypeName(std::uint32_t type);

// "major.minor": the version's second byte is the major, the first byte the
// minor number, each shown as the character whose code is 48 plus the byte.
std::string providerVersionText(std::uint32_t version);

// Whether the list describes a provider: one of the Avest family ("AVEST" in
// its name, letter case ignored) or the program's own software provider.
bool isListedProvider(std::string_view name);

// The lines of the list, provider by provider in the system's order. Errors
// of opening a provider or reading its version are shown as error boxes.
std::vector<std::string> providerListLines(const crypto::CryptoProvider& provider,
                                           Prompts& prompts);

}  // namespace kordon::certificates
