// What a test of --web-config needs on disk and in hand: a self-signed certificate for 127.0.0.1,
// a CA and client certificates it signs, made by the openssl command, and bcrypt hashes made by the
// system's libcrypt.
#pragma once

#include <string>

struct CertificateFiles {
  std::string cert;  // also the CA file a client checks it with, when self-signed
  std::string key;
};

// Writes cert.pem and key.pem (an EC key, unencrypted) into the directory.
CertificateFiles WriteSelfSignedCertificate(const std::string& dir);

// Writes NAME.pem and NAME.key: a CA's certificate and key when `ca` is null, otherwise a client's
// certificate for CN=NAME that the CA signs.
CertificateFiles WriteCertificate(const std::string& dir, const std::string& name, const CertificateFiles* ca);

// A $2b$ bcrypt hash of the password, of the lowest cost libcrypt makes unless told, so that tests
// stay quick.
std::string BcryptHash(const std::string& password, unsigned long cost = 4);
