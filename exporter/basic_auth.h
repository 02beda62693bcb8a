// Basic authentication against bcrypt hashes, as Prometheus exporters keep them, checked by the
// system's libcrypt; no password or hash is ever put into a message.
// Threads: any; each check keeps libcrypt's state in a buffer of its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qiraoid {

using BasicAuthUsers = std::map<std::string, std::string>;  // user name -> bcrypt hash

// Whether the text is a bcrypt hash ($2a$, $2b$ or $2y$) that libcrypt can check a password against.
bool IsBcryptHash(const std::string& text);

struct BasicCredentials {
  std::string user;
  std::string password;
};

// The user and password of an Authorization header's value ("Basic BASE64(user:password)"), or
// none when it is not one.
std::optional<BasicCredentials> BasicCredentialsOf(std::string_view authorization);

// Whether the credentials name one of the users with the password its hash was made from: one
// bcrypt. An unknown user costs a hash check too, so that the time taken does not tell them.
bool PasswordMatches(const BasicAuthUsers& users, const BasicCredentials& credentials);

}  // namespace qiraoid
