/*
 * Reads two things out of an X.509 certificate through OpenSSL: the role held in one extension,
 * and the subject name as text. The role is handed over only when the extension occurs once and
 * its content decodes completely.
 */
#include "gateway/CertificateRole.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace ctl {

RoleFound CertificateRole(x509_st* certificate, std::string& role) {
    ASN1_OBJECT* oid = OBJ_txt2obj(kRoleOid, 1);
    if (oid == nullptr) return RoleFound::Malformed;
    const int at = X509_get_ext_by_OBJ(certificate, oid, -1);
    // Searching on from the first hit finds a duplicate, which makes the role ambiguous and so
    // malformed.
    const int again = at < 0 ? -1 : X509_get_ext_by_OBJ(certificate, oid, at);
    ASN1_OBJECT_free(oid);
    if (at < 0) return RoleFound::None;
    if (again >= 0) return RoleFound::Malformed;
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(certificate, at));
    const unsigned char* p = ASN1_STRING_get0_data(data);
    const long length = ASN1_STRING_length(data);
    const unsigned char* end = p + length;
    // Decoding moves p past what it consumed, so p == end below shows that no bytes trail the
    // string.
    ASN1_UTF8STRING* text = d2i_ASN1_UTF8STRING(nullptr, &p, length);
    if (text == nullptr) return RoleFound::Malformed;
    const auto* bytes = reinterpret_cast<const char*>(ASN1_STRING_get0_data(text));
    const auto size = static_cast<std::size_t>(ASN1_STRING_length(text));
    const bool whole = p == end && size > 0 && std::memchr(bytes, '\0', size) == nullptr;
    if (whole) role.assign(bytes, size);
    ASN1_UTF8STRING_free(text);
    return whole ? RoleFound::Role : RoleFound::Malformed;
}

std::string CertificateSubject(x509_st* certificate) {
    BIO* out = BIO_new(BIO_s_mem());
    if (out == nullptr) return "?";
    X509_NAME_print_ex(out, X509_get_subject_name(certificate), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* text = nullptr;
    const long size = BIO_get_mem_data(out, &text);
    // The text belongs to the BIO, so it is copied before the BIO is freed.
    std::string subject(text, static_cast<std::size_t>(size));
    BIO_free(out);
    return subject;
}

}  // namespace ctl
