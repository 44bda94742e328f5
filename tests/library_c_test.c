/* libparafold from C: a program written in C and linked to the shared library alone. Exits 0
 * when every check holds, 1 otherwise, naming each that failed. */
#include <stdio.h>
#include <string.h>

#include "parafold/parafold_c.h"

/* Counts failed checks instead of stopping at the first one; main turns any nonzero count into
   exit status 1. */
static int failures = 0;

/* The do/while (0) makes the macro a single statement, so it works after an unbraced if.
   #condition prints the expression as written, next to the file and line. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

struct reading {
  const char* text;
  size_t size, offset;
};

/* Hands out at most 3 bytes per call, so the library must assemble lines, and the CR LF pairs
   inside them, across many short reads. Once offset reaches size it returns 0, which ends the
   input. */
static ptrdiff_t read_some(void* context, char* buffer, size_t size) {
  struct reading* r = context;
  size_t count = r->size - r->offset;
  if (count > size) count = size;
  if (count > 3) count = 3; /* a few bytes at a time, as a pipe may give them */
  memcpy(buffer, r->text + r->offset, count);
  r->offset += count;
  return (ptrdiff_t)count;
}

struct writing {
  char bytes[256];
  size_t size;
};

/* Returns -1 rather than run past the 256-byte buffer. Every output this test expects is far
   shorter than that. */
static int write_all(void* context, const char* bytes, size_t size) {
  struct writing* w = context;
  if (w->size + size > sizeof w->bytes) return -1;
  memcpy(w->bytes + w->size, bytes, size);
  w->size += size;
  return 0;
}

static ptrdiff_t read_fails(void* context, char* buffer, size_t size) {
  (void)context;
  (void)buffer;
  (void)size;
  return -1;
}

int main(void) {
  /* Mixes a lone LF and a CR LF. Only "goes on" starts with a lowercase letter, so it is the one
     line joined, with a space in PARAFOLD_SPACE mode. The capital first line gets a line end in
     front of it in the expected output. */
  static const char text[] = "Title\nA sentence that\ngoes on\r\nEnd";
  static const char joined[] = "\nTitle\nA sentence that goes on\nEnd\n";
  size_t size = 0;
  const char* out;
  /* The size leaves out the terminating NUL of the string literal. */
  struct reading r = {text, sizeof text - 1, 0};
  struct writing w = {{0}, 0};
  parafold_restorer* restorer;

  CHECK(strcmp(parafold_version(), "") != 0);

  restorer = parafold_new(PARAFOLD_SPACE, PARAFOLD_LF, NULL, 1);
  CHECK(restorer != NULL);
  /* Stops before any call is made on a null restorer. */
  if (restorer == NULL) return 1;
  out = parafold_restore(restorer, text, sizeof text - 1, &size);
  CHECK(out != NULL && size == sizeof joined - 1 && memcmp(out, joined, size) == 0);
  CHECK(parafold_stat(restorer, PARAFOLD_STAT_JOINS) == 1);
  CHECK(strcmp(parafold_last_error(restorer), "") == 0);

  /* The same restorer, already used in memory, must stream the same bytes that parafold_restore
     returned. */
  CHECK(parafold_restore_stream(restorer, read_some, &r, write_all, &w) == 0);
  CHECK(w.size == sizeof joined - 1 && memcmp(w.bytes, joined, w.size) == 0);

  w.size = 0;
  r.offset = 0;
  /* With size 0 the first read returns 0 at once. */
  r.size = 0; /* an empty text: one empty line */
  CHECK(parafold_restore_stream(restorer, read_some, &r, write_all, &w) == 0);
  CHECK(w.size == 1 && w.bytes[0] == '\n');

  CHECK(parafold_restore_stream(restorer, read_fails, NULL, write_all, &w) == -1);
  CHECK(strcmp(parafold_last_error(restorer), "the read callback failed") == 0);
  parafold_free(restorer);

  /* With no restorer to hold it, the failure of parafold_new is read through
     parafold_last_error(NULL). */
  CHECK(parafold_new(9, PARAFOLD_LF, NULL, 1) == NULL);
  CHECK(strstr(parafold_last_error(NULL), "unknown mode") != NULL);
  CHECK(parafold_new(PARAFOLD_PARAGRAPHS, PARAFOLD_CRLF, "not a language", 1) == NULL);
  CHECK(strstr(parafold_last_error(NULL), "language") != NULL);
  parafold_free(NULL);

  if (failures == 0) printf("every check held\n");
  return failures == 0 ? 0 : 1;
}
