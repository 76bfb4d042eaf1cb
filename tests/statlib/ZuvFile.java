import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/**
 * Writes a ZUV data file of numeric columns (version-7 layout, no value
 * labels, no missing codes) for the drivers that make their own data: the
 * 176-byte header, the 33-byte names, the section marker and per variable
 * its 48-byte descriptor and its column of doubles, little-endian.
 */
final class ZuvFile {
  private ZuvFile() {}

  static void write(String path, String[] names, double[][] columns) throws IOException {
    final int cases = columns.length == 0 ? 0 : columns[0].length;
    ByteBuffer head = ByteBuffer.allocate(176 + 33 * names.length + 8).order(ByteOrder.LITTLE_ENDIAN);
    head.position(78);
    head.put("KOVZHDWIN".getBytes(StandardCharsets.US_ASCII));
    head.position(90);
    head.put("KOVW701".getBytes(StandardCharsets.US_ASCII));
    head.putInt(116, 2);
    head.putInt(120, names.length);
    head.putInt(124, cases);
    head.putInt(128, cases);
    head.putInt(144, 0);
    head.position(176);
    for (String name : names) {
      byte[] field = new byte[33];
      byte[] text = name.getBytes(StandardCharsets.ISO_8859_1);
      System.arraycopy(text, 0, field, 0, Math.min(text.length, 33));
      head.put(field);
    }
    head.put("$$&&$$&&".getBytes(StandardCharsets.US_ASCII));
    head.flip();
    try (FileChannel out = FileChannel.open(Paths.get(path), StandardOpenOption.CREATE,
             StandardOpenOption.WRITE, StandardOpenOption.TRUNCATE_EXISTING)) {
      out.write(head);
      for (double[] column : columns) {
        ByteBuffer b = ByteBuffer.allocate(48 + 8 * column.length).order(ByteOrder.LITTLE_ENDIAN);
        b.putShort((short) 4).putShort((short) 0).putInt(0).putInt(8).putInt(0);
        b.putDouble(0).putDouble(0).putDouble(0).putDouble(0);
        for (double x : column) b.putDouble(x);
        b.flip();
        while (b.hasRemaining()) out.write(b);
      }
    }
  }
}
