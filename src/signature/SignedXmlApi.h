#pragma once

// The C interface of the SignedXml component (libkordon-signedxml.so), the
// shared library that signs and verifies XML signatures for the STBCrypt
// signing mode and for "Проверить подпись". The program loads it at run
// time; an installation may go without it.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The option value every caller passes: check references, check the
// signature value, take the key from the certificate in KeyInfo.
#define KORDON_SIGNEDXML_OPTIONS 7

// Result codes besides those of the verifier (0 valid, 1 to 7).
#define KORDON_SIGNEDXML_BAD_OPTIONS 20
#define KORDON_SIGNEDXML_KEY_NOT_FOUND 21
#define KORDON_SIGNEDXML_CONTAINER_NOT_OPENED 22
#define KORDON_SIGNEDXML_FAILURE 23

// Gives the password of a key container: writes it, zero-terminated, into
// `buffer` and returns 1, or returns 0 when the user gave none.
typedef int (*kordon_signedxml_password_fn)(void* user, const char* container, char* buffer,
                                            size_t size);

// Signs the elements named by `references` (ID/Id values) with the key whose
// certificate has the subject key identifier `keyIdentifier` (hex, blanks
// ignored) in the software provider at `providerRoot`. On 0 `*signedXml`
// holds the signed document (UTF-8, free it with kordon_signedxml_free).
typedef int (*kordon_signedxml_sign_fn)(const char* providerRoot, const char* xml, size_t xmlLength,
                                        const char* keyIdentifier, const char* const* references,
                                        size_t referenceCount, int options,
                                        kordon_signedxml_password_fn password, void* passwordUser,
                                        char** signedXml, size_t* signedLength);
int kordon_signedxml_sign(const char* providerRoot, const char* xml, size_t xmlLength,
                          const char* keyIdentifier, const char* const* references,
                          size_t referenceCount, int options, kordon_signedxml_password_fn password,
                          void* passwordUser, char** signedXml, size_t* signedLength);

// Checks the signature whose Id is `signatureId`: 0 for a valid one.
typedef int (*kordon_signedxml_verify_fn)(const char* xml, size_t xmlLength,
                                          const char* signatureId, int options);
int kordon_signedxml_verify(const char* xml, size_t xmlLength, const char* signatureId,
                            int options);

// The text of a result code (UTF-8); for the code of the last call of the
// component it names what failed (the reference, the reason). Returns the full
// length; writes at most size - 1 bytes and a terminating zero.
typedef size_t (*kordon_signedxml_error_text_fn)(int code, char* buffer, size_t size);
size_t kordon_signedxml_error_text(int code, char* buffer, size_t size);

typedef void (*kordon_signedxml_free_fn)(char* text);
void kordon_signedxml_free(char* text);

// The folder of the component's day log "STBCrypt-dd.mm.yyyy.log" (UTF-8): the
// program's own folder for logs, its owner's alone. Until it is set, or when
// it is empty, the log goes to "temp" in the user's state folder
// ($XDG_STATE_HOME/kordon, else ~/.local/state/kordon).
typedef void (*kordon_signedxml_set_log_folder_fn)(const char* folder);
void kordon_signedxml_set_log_folder(const char* folder);

#ifdef __cplusplus
}
#endif
