#!/usr/bin/perl
# Reads a DBF table with Perl's XBase (Debian package libdbd-xbase-perl) for the tests: an
# independent reader of dBase IV memo files, which python3-dbf does not read.
#
#   xbase_read.pl read TABLE    prints the fields and the records not deleted
#
# The listing is that of tests/dbf_python/dbf_interop.py: lines "F <TAB> name <TAB> type
# <TAB> length <TAB> decimals" and "R <TAB> value ...", UTF-8, text without trailing
# blanks; backslash, tab, CR and LF escaped as \\, \t, \r, \n. Text is decoded from the
# code page the language byte names (0x26, 0x65: cp866; 0xC9: cp1251; otherwise cp866).
use strict;
use warnings;
use Encode qw(decode);
use XBase;

die "usage: xbase_read.pl read TABLE\n" unless @ARGV == 2 && $ARGV[0] eq 'read';
my $path = $ARGV[1];
open(my $fh, '<:raw', $path) or die "$path: $!\n";
seek($fh, 29, 0);
read($fh, my $byte, 1);
close($fh);
my $code = ord($byte // "\0");
my $cp = $code == 0xC9 ? 'cp1251' : 'cp866';

my $table = XBase->new($path) or die XBase->errstr;
binmode(STDOUT, ':encoding(UTF-8)');
my @names = $table->field_names;
my @types = $table->field_types;
my @lengths = $table->field_lengths;
my @decimals = $table->field_decimals;
for my $i (0 .. $#names) {
  print join("\t", 'F', uc $names[$i], $types[$i], $lengths[$i], $decimals[$i] // 0), "\n";
}
sub escape {
  my ($s) = @_;
  $s =~ s/\\/\\\\/g;
  $s =~ s/\t/\\t/g;
  $s =~ s/\r/\\r/g;
  $s =~ s/\n/\\n/g;
  return $s;
}
for my $n (0 .. $table->last_record) {
  my ($deleted, @values) = $table->get_record($n);
  next if $deleted;
  my @shown;
  for my $i (0 .. $#values) {
    my $v = $values[$i] // '';
    $v = decode($cp, $v);
    $v =~ s/ +$// if $types[$i] eq 'C';
    push @shown, escape($v);
  }
  print join("\t", 'R', @shown), "\n";
}
$table->close;
