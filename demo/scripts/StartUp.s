// The demo game: its first label.
@@top
\var hello=1
\cal hello=hello+1
