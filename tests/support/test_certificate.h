#pragma once

#include <string>

namespace tobrel::test {

// Certificate files for a local TLS server: a self-signed authority and a
// server certificate issued by it, both with P-256 keys.
struct TCertificateFiles {
    std::string CAFile;   // PEM of the authority, for the client's trust
    std::string CertFile; // PEM of the server certificate
    std::string KeyFile;  // PEM of the server's private key
};

// Makes the files in folder (ca.pem, server.pem, server.key, each prefixed
// with prefix). subjectAltName names the server, in OpenSSL's notation.
// Throws std::runtime_error when OpenSSL fails.
TCertificateFiles MakeTestCertificates(const std::string& folder, const std::string& prefix = "",
                                       const std::string& subjectAltName =
                                           "IP:127.0.0.1,DNS:localhost");

} // namespace tobrel::test
