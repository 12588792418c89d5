// The expression words in a real run: a match with two groups, a
// substitution, a transliteration.
@@reset
@@top
\gvar,int,count
\gvar,str,whole,first,second,subst,trans
\bmat,"m/(a+)(b+)/","xaabbby"
\cal,count=ResultInt[0],whole=ResultStr[0],first=ResultStr[1],second=ResultStr[2]
\bsub,"s/a/X/g","banana"
\cal,subst=ResultStr[0]
\btra,"tr/a-c/A-C/","abcd"
\cal,trans=ResultStr[0]
