// Writes floor_texts.h, the tables of bench/floor.c, from the quiz's own
// texts (src/quiz/quiz_texts.hpp): each line as chisei writes it on a POSIX
// system, with its line end and its accented letter in UTF-8, as C strings.
//   intro[6]           the intro's lines
//   questions[8][7]    each question's block but its last option: an empty
//                      line, the prompt, an empty line, options a) to d)
//   last_options[8]    each question's option e)
//   results            the results' title after an empty line
//   tally_labels[5]    the labels of the tallies, "a= " to " e= "
//   profiles[5]        each profile's block: an empty line, label, verdict
// Bytes outside ASCII are written as octal escapes, which, unlike \x, never
// take in the characters that follow.
// Usage: floor_texts > floor_texts.h
#include <cstdio>

#include "../src/console/cp850.hpp"
#include "../src/quiz/quiz_texts.hpp"

namespace {

void put_bytes(const char *s)
{
    for (; *s; s++) {
        unsigned char b = static_cast<unsigned char>(*s);
        if (b == '"' || b == '\\')
            std::printf("\\%c", b);
        else if (b == '\n')
            std::printf("\\n");
        else if (b < 0x20 || b >= 0x7F)
            std::printf("\\%03o", b);
        else
            std::putchar(b);
    }
}

// A line as a C string: head, the accented letter c in UTF-8 if tail is
// set, tail, and the line end.
void put_line(const line &l, unsigned char c)
{
    std::printf("\"");
    put_bytes(l.head);
    if (l.tail) {
        unsigned char utf8[4] = {};
        cp850::to_utf8(c, utf8);
        put_bytes(reinterpret_cast<const char *>(utf8));
        put_bytes(l.tail);
    }
    std::printf("\\n\",\n");
}

} // namespace

int main()
{
    unsigned char c = a_grave; // as the quiz starts
    std::printf("static const char *const intro[] = {\n");
    for (const line &l : intro)
        put_line(l, c);
    std::printf("};\nstatic const char *const questions[8][7] = {\n");
    for (const question &q : questions) {
        if (q.accent)
            c = q.accent;
        std::printf("{\"\\n\",\n");
        put_line(q.prompt, c);
        std::printf("\"\\n\",\n");
        for (int i = 0; i < 4; i++)
            put_line(q.options[i], c);
        std::printf("},\n");
    }
    std::printf("};\nstatic const char *const last_options[8] = {\n");
    c = a_grave;
    for (const question &q : questions) {
        if (q.accent)
            c = q.accent;
        put_line(q.options[4], c);
    }
    std::printf("};\nstatic const char *const results = \"\\n");
    put_bytes(results_title);
    std::printf("\\n\";\nstatic const char *const tally_labels[5] = {\n");
    for (const char *label : tally_labels) {
        std::printf("\"");
        put_bytes(label);
        std::printf("\",\n");
    }
    std::printf("};\nstatic const char *const profiles[5] = {\n");
    for (const profile &p : profiles) {
        std::printf("\"\\n");
        put_bytes(p.label);
        std::printf("\\n");
        put_bytes(p.verdict);
        std::printf("\\n\",\n");
    }
    std::printf("};\n");
    return std::ferror(stdout) ? 1 : 0;
}
