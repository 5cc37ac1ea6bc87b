/* wp4convert -- a program that converts through the converter's library (wp4conv.h) rather
   than driving the filter itself as wp4text does:

     wp4convert FORMAT INPUT OUTPUT     (OUTPUT "-": standard output)

   It shows a converter made once, the options of a conversion, an output written to a file
   whole or not at all, or handed over block by block to a write callback, and the messages
   and the status the command line would give. Exit status: the conversion's (0 converted,
   1 damaged, 2 refused, 3 failed, 64 a wrong argument). */
#include <stdio.h>
#include <string.h>

#include "wp4conv.h"

static void Message(void* context, const char* line) {
    (void)context;
    fprintf(stderr, "wp4convert: %s\n", line);
}

static int WriteOut(void* context, const void* data, size_t size) {
    return fwrite(data, 1, size, (FILE*)context) == size ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: wp4convert FORMAT INPUT OUTPUT\n");
        return WP4CONV_USAGE;
    }
    wp4conv_setup setup = {.size = sizeof setup};
    setup.message = Message;
    wp4conv_converter* converter = NULL;
    int status = wp4conv_create(&setup, &converter);
    if (status != WP4CONV_CONVERTED) return status;

    wp4conv_input input = {.size = sizeof input};
    input.path = argv[2];
    wp4conv_output output = {.size = sizeof output};
    if (strcmp(argv[3], "-") == 0) {
        output.write = WriteOut;
        output.write_context = stdout;
        output.name = "standard output";
    } else {
        output.path = argv[3];
    }
    wp4conv_options options = {.size = sizeof options};
    options.format = argv[1];
    options.message = Message;
    status = wp4conv_convert(converter, &input, &output, &options, NULL);
    wp4conv_destroy(converter);
    if (fflush(stdout) != 0 && status < WP4CONV_FAILED) status = WP4CONV_FAILED;
    return status;
}
