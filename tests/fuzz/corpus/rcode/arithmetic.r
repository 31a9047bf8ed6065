SET:a:0x7fffffff
ADD:a:1
MUL:a:-1
DIV:a:0
