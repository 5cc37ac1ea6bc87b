// The recording host, document builder and counting heap live beside this file.
